# The Windows build's tests. The portable unit tests of unit/ and the Win32 backends' own in
# unit/win32 run under wine through the emulator. The end-to-end tests drive kotobane.exe
# under wine from a native test program, since the harness forks and pipes.
include(ExternalProject)

# The system's GoogleTest is built for this machine; the target gets a build of its own.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The portable unit tests and the Win32 backends' own, with the harness's Windows part.
add_executable(unit_tests ${KOTOBANE_UNIT_TESTS} ${KOTOBANE_WIN32_UNIT_TESTS} support/harness.cc
  support/harness-win32.cc support/reference.cc)
target_include_directories(unit_tests PRIVATE support unit)
target_link_libraries(unit_tests PRIVATE kotobane_core kotobane_options GTest::gtest_main)
kotobane_discover_tests(unit_tests unit DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)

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

# One test per suite of the native program, each with a wine prefix and a temporary directory
# of its own. The suites are found in the sources: every TEST, TEST_F and TEST_P of tests/wine.
file(GLOB wine_sources ${CMAKE_CURRENT_SOURCE_DIR}/wine/*.cc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${wine_sources})
set(KOTOBANE_WINE_SUITES)
foreach(source IN LISTS wine_sources)
  file(STRINGS ${source} declared REGEX "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),")
  foreach(line IN LISTS declared)
    string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${line}")
    list(APPEND KOTOBANE_WINE_SUITES ${suite})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES KOTOBANE_WINE_SUITES)
list(SORT KOTOBANE_WINE_SUITES)
foreach(suite IN LISTS KOTOBANE_WINE_SUITES)
  add_test(NAME wine.${suite}
           COMMAND ${wine_e2e_dir}/build/wine_e2e_tests "--gtest_filter=${suite}.*:*/${suite}.*")
  set_tests_properties(wine.${suite} PROPERTIES
    ENVIRONMENT "KOTOBANE_WINEPREFIX=${wine_e2e_dir}/prefix-${suite}"
    LABELS wine
    TIMEOUT 300)
endforeach()
