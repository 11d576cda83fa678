# The Windows build's tests. The unit tests that need no POSIX, and the Win32 backends' own in
# unit/win32, run under wine through the emulator. The end-to-end tests drive kotobane.exe
# under wine from a native test program, since the harness forks and pipes.
include(GoogleTest)
include(ExternalProject)

# The system's GoogleTest is built for this machine; the target gets a build of its own,
# compiled without the project's warning options.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
get_directory_property(kotobane_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${kotobane_compile_options}")

# Unit test files that reach for what Windows lacks (child processes of the harness, POSIX
# calls, the terminal's key decoder) stay out: found by what they use, and these by name. The
# others get the harness's files and directories in a Windows version.
set(KOTOBANE_POSIX_ONLY_UNIT_TESTS)
set(posix_only "unistd\\.h|fcntl\\.h|sys/resource\\.h|sys/wait\\.h|sys/mman\\.h|signal\\.h|pthread\\.h|termios\\.h|poll\\.h|pty\\.h|terminal_keys\\.h|wildcard\\.h|harness::run|harness::Child|harness::Terminal|\"terminal\\.h|::mkdir\\(|::chmod\\(|/dev/|/proc/")
file(GLOB candidates CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/*_test.cc)
set(KOTOBANE_WIN32_UNIT_TESTS)
foreach(file IN LISTS candidates)
  get_filename_component(name ${file} NAME)
  file(STRINGS ${file} posix_uses REGEX "${posix_only}")
  if(posix_uses OR name IN_LIST KOTOBANE_POSIX_ONLY_UNIT_TESTS)
    message(STATUS "Windows build: ${name} needs POSIX, left out")
  else()
    list(APPEND KOTOBANE_WIN32_UNIT_TESTS ${file})
  endif()
endforeach()
file(GLOB backend_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/win32/*_test.cc)
# The choice reads the files' contents, so an edit of one of them configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${candidates})

add_executable(unit_tests ${KOTOBANE_WIN32_UNIT_TESTS} ${backend_tests} unit/win32/harness-win32.cc
  support/files.cc support/reference.cc)
target_include_directories(unit_tests PRIVATE support)
target_link_libraries(unit_tests PRIVATE kotobane_core GTest::gtest_main)
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)

# The native end-to-end program, built with the machine's own compiler and GoogleTest.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 kotobane_wine_run)
set(wine_e2e_dir ${CMAKE_BINARY_DIR}/wine-e2e)
ExternalProject_Add(wine_e2e
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/wine
  BINARY_DIR ${wine_e2e_dir}/build
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DKOTOBANE_WERROR=${KOTOBANE_WERROR}
    -DKOTOBANE_WINE_RUN=${kotobane_wine_run}
    -DKOTOBANE_EXE=$<TARGET_FILE:kotobane>
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS kotobane)

# One test per suite, each with a wine prefix and a temporary directory of its own.
file(GLOB wine_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wine/*_test.cc)
set(wine_suites)
foreach(file IN LISTS wine_sources)
  file(STRINGS ${file} lines REGEX "^TEST(_F|_P)?\\(")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${line}")
    list(APPEND wine_suites ${suite})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES wine_suites)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${wine_sources})
foreach(suite IN LISTS wine_suites)
  add_test(NAME Wine.${suite}
           COMMAND ${wine_e2e_dir}/build/wine_e2e_tests "--gtest_filter=${suite}.*:*/${suite}.*")
  set_tests_properties(Wine.${suite} PROPERTIES
    ENVIRONMENT "KOTOBANE_WINEPREFIX=${wine_e2e_dir}/prefix-${suite}"
    TIMEOUT 300)
endforeach()
