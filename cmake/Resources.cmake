# A build tree runs like an installation: the data files sit next to the
# programs. resources/ holds them as an installation's _internal folder does.
set(BORNELLE_RESOURCES_SOURCE ${CMAKE_SOURCE_DIR}/resources)
set(_stamps)
file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${BORNELLE_RESOURCES_SOURCE}/*)
foreach(f IN LISTS _files)
  file(RELATIVE_PATH rel ${BORNELLE_RESOURCES_SOURCE} ${f})
  set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${rel})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${out}
    DEPENDS ${f} VERBATIM)
  list(APPEND _stamps ${out})
endforeach()
# The support folder every installation has; the build tree's stays empty.
set(_internal ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/_internal/.keep)
add_custom_command(OUTPUT ${_internal} COMMAND ${CMAKE_COMMAND} -E touch ${_internal} VERBATIM)
add_custom_target(bornelle_resources ALL DEPENDS ${_stamps} ${_internal})
