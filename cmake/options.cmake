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
# Hardened as Debian builds its packages: fortified libc calls, stack protection, a
# position-independent executable, and relocations read-only and bound at start. Fortification
# needs the optimiser, so the optimised builds alone get it; the tests run those, as they ship.
# Sanitizer and fuzz builds go without: the fortified calls would slip past their checks.
if(KOTOBANE_HARDEN AND NOT WIN32 AND NOT APPLE AND NOT KOTOBANE_SANITIZE AND NOT KOTOBANE_TSAN
   AND NOT KOTOBANE_FUZZ)
  target_compile_options(kotobane_options INTERFACE -fstack-protector-strong -fPIE
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  target_link_options(kotobane_options INTERFACE -pie "LINKER:-z,relro,-z,now")
endif()
