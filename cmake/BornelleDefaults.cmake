# One interface target carries every shared compiler setting; each target links it.
add_library(bornelle_defaults INTERFACE)
target_compile_features(bornelle_defaults INTERFACE cxx_std_20)
target_compile_options(bornelle_defaults INTERFACE -Wall -Wextra -Wpedantic)
if(BORNELLE_WERROR)
  target_compile_options(bornelle_defaults INTERFACE -Werror)
endif()
target_compile_definitions(bornelle_defaults INTERFACE
  $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
if(BORNELLE_SANITIZE)
  target_compile_options(bornelle_defaults INTERFACE -fsanitize=${BORNELLE_SANITIZE} -fno-omit-frame-pointer)
  target_link_options(bornelle_defaults INTERFACE -fsanitize=${BORNELLE_SANITIZE})
endif()
