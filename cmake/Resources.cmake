# A build tree runs like an installation: the data files sit next to the programs.
set(BORNELLE_RESOURCE_DIRS app/config app/templates app/ui/styles app/ui/assets)
set(_stamps)
foreach(dir IN LISTS BORNELLE_RESOURCE_DIRS)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*)
  foreach(f IN LISTS _files)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
    set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${rel})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${out}
      DEPENDS ${f} VERBATIM)
    list(APPEND _stamps ${out})
  endforeach()
endforeach()
# The support folder every installation has; the build tree's stays empty.
set(_internal ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/_internal/.keep)
add_custom_command(OUTPUT ${_internal} COMMAND ${CMAKE_COMMAND} -E touch ${_internal} VERBATIM)
add_custom_target(bornelle_resources ALL DEPENDS ${_stamps} ${_internal})
