# Compiles platform/thread_annotations_test.cc, whose functions break the
# lock annotations' promises on purpose, with clang's thread-safety
# analysis, and checks that the analysis reports each of them and nothing
# else: the annotations still reach the compiler and still bite.
#
#   cmake -DCOMPILER=<clang++> -DSOURCE_DIR=<repository root> -P check_thread_safety.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND ${COMPILER} -std=c++17 -fsyntax-only -Wthread-safety -I${SOURCE_DIR}
          -I${SOURCE_DIR}/interface ${SOURCE_DIR}/platform/thread_annotations_test.cc
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
string(APPEND output "${errors}")

# Each finding, by the function that must produce it.
set(findings
  "ReadWithoutTheLock|reading variable 'count' requires holding"
  "WriteThroughWithoutTheLock|writing the value pointed to by 'entry' requires holding"
  "CallWithoutTheLock|calling function 'underTheLock' requires holding"
  "AskTheListWithoutTheLock|reading variable 'list' requires holding")
foreach(finding IN LISTS findings)
  string(REPLACE "|" ";" parts "${finding}")
  list(GET parts 0 function)
  list(GET parts 1 message)
  string(FIND "${output}" "${message}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${function}: the analysis did not report \"${message}\":\n${output}")
  endif()
endforeach()
# (Matched without the bracket before the flag, which would keep a CMake
# list from splitting.)
string(REGEX MATCHALL "-Wthread-safety[a-z-]*" reported "${output}")
list(LENGTH reported count)
list(LENGTH findings expected)
if(NOT count EQUAL expected)
  message(FATAL_ERROR "expected ${expected} thread-safety findings, got ${count}:\n${output}")
endif()
message(STATUS "the analysis reports each broken promise, and only those")
