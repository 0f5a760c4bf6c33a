# Cross build for 64-bit Windows with MinGW-w64 (posix threads); the tests
# run through Wine. Used by scripts/test-windows.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# BORNELLE_WINDOWS_SDK: the unpacked MinGW SDK (Qt, libxml2, HarfBuzz,
# libdeflate, libcurl), searched before the compiler's own folder.
set(BORNELLE_WINDOWS_SDK "" CACHE PATH "Unpacked MinGW-w64 SDK folder (sdk/)")
set(CMAKE_FIND_ROOT_PATH ${BORNELLE_WINDOWS_SDK} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(BORNELLE_WINDOWS_SDK)
  # Qt's moc, rcc and uic are the host's of the same version.
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
  set(ENV{PKG_CONFIG_LIBDIR} ${BORNELLE_WINDOWS_SDK}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
else()
  # One self-contained executable each: no MinGW runtime DLLs to carry along.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()
find_program(BORNELLE_WINE NAMES wine64 wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BORNELLE_WINE})
# MinGW's ld takes minutes over the tens of thousands of sections that
# unoptimised code gives JSON and spdlog (one per inline function); -Og
# inlines most of them away and keeps the code fit for a debugger.
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-Og")
