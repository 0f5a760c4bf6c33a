# One interface target carries every shared compiler setting; each target links it.
add_library(bornelle_defaults INTERFACE)
target_compile_features(bornelle_defaults INTERFACE cxx_std_20)
# Libraries are included from libs/ ("platform/path_text.h"), programs and
# test helpers from the root ("tests/support/temp_dir.h").
target_include_directories(bornelle_defaults INTERFACE ${CMAKE_SOURCE_DIR}/libs ${CMAKE_SOURCE_DIR})
target_compile_options(bornelle_defaults INTERFACE -Wall -Wextra -Wpedantic
  -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
  -Wnull-dereference -Wdouble-promotion)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(bornelle_defaults INTERFACE -Wlogical-op)
endif()
# GCC 12 reports false overlaps inside std::string's own inlined code at -O2
# and above (a known bug of that release); our code is fine.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(bornelle_defaults INTERFACE -Wno-restrict)
endif()
if(BORNELLE_WERROR)
  target_compile_options(bornelle_defaults INTERFACE -Werror)
endif()
target_compile_definitions(bornelle_defaults INTERFACE
  $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
if(BORNELLE_SANITIZE)
  target_compile_options(bornelle_defaults INTERFACE -fsanitize=${BORNELLE_SANITIZE} -fno-omit-frame-pointer)
  target_link_options(bornelle_defaults INTERFACE -fsanitize=${BORNELLE_SANITIZE})
endif()
# lld links the large test programs several times faster than ld.bfd. Not in
# the Windows cross build: its GCC always runs the linker it was built with.
if(NOT CMAKE_CROSSCOMPILING)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld BORNELLE_HAVE_LLD)
  if(BORNELLE_HAVE_LLD)
    target_link_options(bornelle_defaults INTERFACE -fuse-ld=lld)
  endif()
endif()
# Header-only spdlog brings <windows.h> into every file that logs; without
# GDI it defines no macro named like our enumerators (ERROR), nor min/max.
if(WIN32)
  target_compile_definitions(bornelle_defaults INTERFACE NOGDI NOMINMAX WIN32_LEAN_AND_MEAN)
endif()
