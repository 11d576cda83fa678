# The options of the project's own code, which each of its targets links: the warnings (errors
# with KOTOBANE_WERROR) and the sanitizers. Code of others built beside it gets none of them.
# Included by the main build and by the native program of the wine tests.
add_library(kotobane_options INTERFACE)
target_compile_options(kotobane_options INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${KOTOBANE_WERROR}>:-Werror>)
if(KOTOBANE_SANITIZE)
  target_compile_options(kotobane_options INTERFACE -fsanitize=address,undefined
    -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(kotobane_options INTERFACE -fsanitize=address,undefined)
endif()
if(KOTOBANE_TSAN)
  target_compile_options(kotobane_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kotobane_options INTERFACE -fsanitize=thread)
endif()
