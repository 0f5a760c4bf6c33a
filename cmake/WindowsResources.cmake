# bornelle_windows_resources(TARGET PROGRAM VERSION DESCRIPTION): the icon,
# the version resource and the manifest (asInvoker, the UTF-8 code page,
# per-monitor DPI awareness) of a Windows program.
function(bornelle_windows_resources target program version description)
  if(NOT WIN32)
    return()
  endif()
  enable_language(RC)
  set(BORNELLE_PROGRAM ${program})
  set(BORNELLE_VERSION ${version})
  set(BORNELLE_DESCRIPTION ${description})
  string(REPLACE "." "," BORNELLE_VERSION_COMMAS "${version},0")
  set(BORNELLE_ICON ${CMAKE_SOURCE_DIR}/resources/app/ui/assets/bornelle.ico)
  set(BORNELLE_MANIFEST ${CMAKE_SOURCE_DIR}/cmake/windows/program.manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${BORNELLE_ICON};${BORNELLE_MANIFEST}")
endfunction()
