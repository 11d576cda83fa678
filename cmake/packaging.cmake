# Installation and packages. `cmake --install` puts the command and its manual pages under the
# prefix; CPack makes a Debian package on Linux and, for Windows, a zip that holds the command
# and its manual as plain text.
include(GNUInstallDirs)

set(KOTOBANE_MAN_PAGES "${PROJECT_SOURCE_DIR}/man/kotobane.1" "${PROJECT_SOURCE_DIR}/man/ja/kotobane.1")
set(KOTOBANE_MAINTAINER "kotobane developers <kotobane@example.org>")

if(WIN32)
  install(TARGETS kotobane RUNTIME DESTINATION .)
  # The licence goes with every copy, with line ends that Notepad shows.
  configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${CMAKE_BINARY_DIR}/LICENSE.txt" @ONLY
    NEWLINE_STYLE CRLF)
  install(FILES "${CMAKE_BINARY_DIR}/LICENSE.txt" DESTINATION .)
  # The README, which the manual sends its readers to, the same way.
  configure_file("${PROJECT_SOURCE_DIR}/README.md" "${CMAKE_BINARY_DIR}/README.txt" COPYONLY)
  file(READ "${CMAKE_BINARY_DIR}/README.txt" readme)
  string(REPLACE "\n" "\r\n" readme "${readme}")
  file(WRITE "${CMAKE_BINARY_DIR}/README.txt" "${readme}")
  install(FILES "${CMAKE_BINARY_DIR}/README.txt" DESTINATION .)
  # Windows has no man: the pages go in rendered, by the groff of the machine that builds.
  find_program(KOTOBANE_GROFF groff)
  if(KOTOBANE_GROFF)
    set(text_manuals "${CMAKE_BINARY_DIR}/manual/kotobane.txt" "${CMAKE_BINARY_DIR}/manual/kotobane-ja.txt")
    foreach(page text IN ZIP_LISTS KOTOBANE_MAN_PAGES text_manuals)
      add_custom_command(
        OUTPUT "${text}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/manual"
        COMMAND "${CMAKE_COMMAND}" "-DGROFF=${KOTOBANE_GROFF}" "-DINPUT=${page}" "-DOUTPUT=${text}"
                -P "${PROJECT_SOURCE_DIR}/cmake/render-manual.cmake"
        DEPENDS "${page}" "${PROJECT_SOURCE_DIR}/cmake/render-manual.cmake"
        VERBATIM)
    endforeach()
    add_custom_target(text_manual ALL DEPENDS ${text_manuals})
    install(FILES ${text_manuals} DESTINATION .)
  else()
    message(WARNING "groff not found: the Windows package will hold no text manual")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "kotobane-${PROJECT_VERSION}-win32")
else()
  install(TARGETS kotobane RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  # Compressed where gzip is at hand, as Debian's policy wants; man reads both forms.
  find_program(KOTOBANE_GZIP gzip)
  set(man_dirs "${CMAKE_INSTALL_MANDIR}/man1" "${CMAKE_INSTALL_MANDIR}/ja/man1")
  set(built_dirs "${CMAKE_BINARY_DIR}/man/man1" "${CMAKE_BINARY_DIR}/man/ja/man1")
  set(compressed)
  foreach(page man_dir built_dir IN ZIP_LISTS KOTOBANE_MAN_PAGES man_dirs built_dirs)
    if(KOTOBANE_GZIP)
      add_custom_command(
        OUTPUT "${built_dir}/kotobane.1.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${built_dir}"
        COMMAND "${KOTOBANE_GZIP}" -9nc "${page}" > "${built_dir}/kotobane.1.gz"
        DEPENDS "${page}")
      list(APPEND compressed "${built_dir}/kotobane.1.gz")
      install(FILES "${built_dir}/kotobane.1.gz" DESTINATION "${man_dir}")
    else()
      install(FILES "${page}" DESTINATION "${man_dir}")
    endif()
  endforeach()
  if(compressed)
    add_custom_target(man_pages ALL DEPENDS ${compressed})
  endif()

  # The documents that Debian wants beside every package: the copyright file in its
  # machine-readable form, made from LICENSE, and the changelog, compressed as the man pages.
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
  if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission[^\n].*[^\n])\n*$")
    message(FATAL_ERROR "LICENSE: no copyright line followed by the terms")
  endif()
  set(KOTOBANE_COPYRIGHT "${CMAKE_MATCH_1}")
  # The terms as a field's continuation lines: each indented by a space, an empty one as " .".
  string(REPLACE "\n\n" "\n.\n" terms "${CMAKE_MATCH_2}")
  string(REPLACE "\n" "\n " KOTOBANE_LICENCE_TERMS " ${terms}")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in"
    "${CMAKE_BINARY_DIR}/doc/copyright" @ONLY)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/LICENSE")
  install(FILES "${CMAKE_BINARY_DIR}/doc/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

  set(changelog "${PROJECT_SOURCE_DIR}/packaging/debian/changelog")
  file(STRINGS "${changelog}" changelog_top LIMIT_COUNT 1)
  string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
  if(NOT changelog_top MATCHES "^kotobane \\(${version_pattern}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog: its newest entry is not ${PROJECT_VERSION}")
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
  if(KOTOBANE_GZIP)
    add_custom_command(
      OUTPUT "${CMAKE_BINARY_DIR}/doc/changelog.gz"
      COMMAND "${KOTOBANE_GZIP}" -9nc "${changelog}" > "${CMAKE_BINARY_DIR}/doc/changelog.gz"
      DEPENDS "${changelog}")
    add_custom_target(changelog ALL DEPENDS "${CMAKE_BINARY_DIR}/doc/changelog.gz")
    install(FILES "${CMAKE_BINARY_DIR}/doc/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  else()
    install(FILES "${changelog}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  endif()

  # The README, compressed as the changelog, and the bash completion where bash-completion
  # looks for a command's own.
  if(KOTOBANE_GZIP)
    add_custom_command(
      OUTPUT "${CMAKE_BINARY_DIR}/doc/README.md.gz"
      COMMAND "${KOTOBANE_GZIP}" -9nc "${PROJECT_SOURCE_DIR}/README.md" > "${CMAKE_BINARY_DIR}/doc/README.md.gz"
      DEPENDS "${PROJECT_SOURCE_DIR}/README.md")
    add_custom_target(readme ALL DEPENDS "${CMAKE_BINARY_DIR}/doc/README.md.gz")
    install(FILES "${CMAKE_BINARY_DIR}/doc/README.md.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  else()
    install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  endif()
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/bash-completion/kotobane"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions")

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOTOBANE_MAINTAINER}")
  # The libraries' own packages and versions, as the built command needs them; where the
  # tool that finds them is missing, the two that it always needs.
  find_program(KOTOBANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(KOTOBANE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  endif()
endif()

set(CPACK_PACKAGE_NAME kotobane)
set(CPACK_PACKAGE_VENDOR "kotobane developers")
set(CPACK_PACKAGE_CONTACT "${KOTOBANE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert Japanese text files in place between EUC-JP, Shift_JIS and UTF-8")
# Debian's tools show each line of the description as it is: none may pass 80 columns (and
# none may hold a ';', which CMake would take for a list's separator).
set(CPACK_PACKAGE_DESCRIPTION
    "kotobane converts Japanese text files in place between the encodings of\n"
    "Unix and Windows: EUC-JP, Shift_JIS, CP932, UTF-8 and UTF-16, ISO-2022-JP\n"
    "and JIS X 0213, translating line ends on the way (/D and /U). A file\n"
    "changes only when its whole conversion has succeeded, and a file that is\n"
    "not well-formed, or holds a character the target lacks, is left as it is.\n"
    "It finds out what each file is (--check, also for scripts), keeps the old\n"
    "text on request (--backup), and works as a filter, git's textconv among\n"
    "them. Its messages are Japanese in a Japanese locale and English in any\n"
    "other.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
include(CPack)
