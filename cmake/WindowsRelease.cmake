# The Windows release folder: what `cmake --install` lays out is what the
# installer installs, and CPack's ZIP generator packs the same folder.
# Qt's plugins are the ones the programs use: the Windows platform for the
# window, the offscreen platform for the converter, the native style and the
# .ico reader for the window's icon. The DLLs beside the programs are not
# listed here: the install step follows the imports of every installed
# program and plugin through the SDK (cmake/WindowsDllClosure.cmake).
if(NOT (WIN32 AND BORNELLE_WINDOWS_SDK) OR BORNELLE_PORTABLE_ONLY)
  return()
endif()
set(_plugins ${BORNELLE_WINDOWS_SDK}/plugins)
install(FILES ${_plugins}/platforms/qwindows.dll ${_plugins}/platforms/qoffscreen.dll DESTINATION platforms)
install(FILES ${_plugins}/styles/qwindowsvistastyle.dll DESTINATION styles)
install(FILES ${_plugins}/imageformats/qico.dll DESTINATION imageformats)

# Included last by the top CMakeLists.txt: every other file is installed by then.
install(CODE "set(BORNELLE_OBJDUMP \"${CMAKE_OBJDUMP}\")
set(BORNELLE_STRIP \"${CMAKE_STRIP}\")
set(BORNELLE_DLL_DIR \"${BORNELLE_WINDOWS_SDK}/bin\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/WindowsDllClosure.cmake)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Bornelle)
set(CPACK_PACKAGE_VENDOR Bornelle)
set(CPACK_PACKAGE_FILE_NAME Bornelle-${PROJECT_VERSION}-win64)
# The archive holds the folder's contents: it unzips into the folder the
# installer would install to.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
