# The Windows build tree runs like an installation: the SDK's DLLs (Qt, the
# libraries, the compiler's run-time) and Qt's plugins sit beside the
# programs, where Windows and Qt look for them.
if(NOT (WIN32 AND BORNELLE_WINDOWS_SDK))
  return()
endif()
file(GLOB _sdk_dlls ${BORNELLE_WINDOWS_SDK}/bin/*.dll)
file(COPY ${_sdk_dlls} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
foreach(dir platforms styles imageformats)
  file(COPY ${BORNELLE_WINDOWS_SDK}/plugins/${dir} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
# An installation carries only what its programs load: cmake/WindowsRelease.cmake.
