# What the test suites are declared with, wherever they sit: the units'
# tests beside their units (queue/, platform/) and the suites in tests/.
# Included by the top CMakeLists.txt before any folder, when the tests are
# built.
#
#   PRIOQ_TEST_INCLUDE_DIRS  what a test sees: interface/ and tests/, so that
#                            its includes are written from tests/
#                            ("support/queue_handle.h") and the interface's
#                            as a host writes them
#   PRIOQ_TEST_WRAPPER       a command (a list) every test program runs
#                            under, such as valgrind
#   prioq_add_test(<name> SOURCES <files...> [LIBRARIES <targets...>] [UNIT]
#                  [PREFIX <prefix>])
#                            a GoogleTest program and its tests; UNIT for a
#                            unit's test, which also includes from the
#                            repository root ("queue/run_index.h"); PREFIX
#                            before the tests' names, for a second program
#                            from the same source
#   prioq_add_relacy_test(<program> <source> <scenario>|<search>...)
#                            a Relacy program and one test per scenario
#                            (PRIOQ_MODEL_CHECKS)
#
# The GoogleTest programs are built where there is a C++ standard library:
# not in the freestanding build, whose host programs are of its own.

set(PRIOQ_TEST_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/interface ${PROJECT_SOURCE_DIR}/tests)
set(PRIOQ_TEST_WRAPPER "" CACHE STRING "Command (a list) to run each test program under")

# Debian's googletest package ships the sources, to build with the target's
# compiler; its options are set in this function's scope only, nothing
# forced into the cache. It defines GTest::gtest and GTest::gtest_main
# itself.
function(prioq_add_googletest_sources)
  set(PRIOQ_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(INSTALL_GTEST OFF)
  set(BUILD_GMOCK OFF)
  add_subdirectory(${PRIOQ_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

if(NOT PRIOQ_FREESTANDING)
  if(CMAKE_CROSSCOMPILING)
    prioq_add_googletest_sources()
  else()
    find_package(GTest REQUIRED)
  endif()
  find_package(Threads REQUIRED)
  include(GoogleTest)
endif()

function(prioq_add_test name)
  cmake_parse_arguments(ARG "UNIT" "PREFIX" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PRIOQ_TEST_INCLUDE_DIRS})
  if(ARG_UNIT)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads
                        ${ARG_LIBRARIES})
  prioq_set_warnings(${name})
  if(PRIOQ_TEST_WRAPPER)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${PRIOQ_TEST_WRAPPER})
  endif()
  # Under an emulator the tests are listed when ctest runs, not while
  # building, which would start Wine.
  if(CMAKE_CROSSCOMPILING)
    set(discovery PRE_TEST)
  else()
    set(discovery POST_BUILD)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE ${discovery} DISCOVERY_TIMEOUT 120
                       TEST_PREFIX "${ARG_PREFIX}" PROPERTIES TIMEOUT 600)
endfunction()

if(PRIOQ_MODEL_CHECKS)
  # The waiting queue and the lock word, model-checked with Relacy: the
  # code as built, its synchronisation the checker's. Each scenario runs
  # every order of its threads' accesses where that finishes in seconds
  # (the two-thread ones), and a million orders drawn at random beyond.
  find_path(PRIOQ_RELACY_INCLUDE_DIR relacy/relacy.hpp)
  if(NOT PRIOQ_RELACY_INCLUDE_DIR)
    message(FATAL_ERROR "PRIOQ_MODEL_CHECKS needs Relacy (Debian's relacy-dev)")
  endif()
endif()

# One test per scenario, its search "exhaustive" or "random N".
function(prioq_add_relacy_test program source)
  add_executable(${program} ${source})
  target_include_directories(${program} PRIVATE ${PRIOQ_TEST_INCLUDE_DIRS} ${PROJECT_SOURCE_DIR})
  target_include_directories(${program} SYSTEM PRIVATE ${PRIOQ_RELACY_INCLUDE_DIR})
  # Relacy replaces the plain operator delete, not the sized one.
  target_compile_options(${program} PRIVATE -fno-sized-deallocation)
  prioq_set_warnings(${program})
  foreach(scenario IN LISTS ARGN)
    string(REGEX REPLACE "\\|.*" "" name "${scenario}")
    string(REGEX REPLACE "^[^|]*\\|" "" search "${scenario}")
    separate_arguments(search UNIX_COMMAND "${search}")
    add_test(NAME ${program}.${name} COMMAND ${program} ${name} ${search})
    set_tests_properties(${program}.${name} PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
