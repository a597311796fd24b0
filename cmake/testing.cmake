# GoogleTest from Debian's googletest source package, built with the
# project's own compiler (so also for the i686 cross build).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)

# In the cross build the first test, wine_prefix, makes the Wine prefix
# that the tests run in (half a minute, once; later runs find it made), and
# the tests that run under Wine wait for it (gyrosav_needs_wine_prefix).
# CTest names it as it starts, so a run does not sit silent while the
# prefix is made, and `ctest -R` of any of them brings it in. The
# end-to-end scenarios have a prefix of their own (tests/e2e).
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME wine_prefix COMMAND ${PROJECT_SOURCE_DIR}/script/wine-prefix --say)
  set_tests_properties(wine_prefix PROPERTIES
    LABELS unit FIXTURES_SETUP wine_prefix TIMEOUT 300 RESOURCE_LOCK wine_prefix)
endif()

# gyrosav_needs_wine_prefix(TEST...): in the cross build, the tests wait
# for wine_prefix. Call it in the directory that adds them.
function(gyrosav_needs_wine_prefix)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine_prefix)
  endif()
endfunction()

# gyrosav_add_test(NAME SOURCES file... LIBRARIES lib...)
# One test program, run as one CTest test; under the cross build CTest runs
# it through the emulator (Wine), in the project's prefix.
function(gyrosav_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "unit;${ARG_LABELS}")
  gyrosav_needs_wine_prefix(${name})
endfunction()

