# Compiles cxx14_host.cc as C++14 and expects the build to stop with
# prioq.hpp's one message naming C++17, and no other error.
#   cmake -DCOMPILER=... -DFLAGS=<list> -DSOURCE=... -DINCLUDE_DIR=... -P expect_refused.cmake

execute_process(COMMAND ${COMPILER} -I${INCLUDE_DIR} ${FLAGS} ${SOURCE}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "a C++14 host compiled with prioq.hpp:\n${output}")
endif()
string(REGEX MATCHALL "error:" errors "${output}")
list(LENGTH errors count)
if(NOT output MATCHES "prioq\\.hpp needs C\\+\\+17 or later" OR NOT count EQUAL 1)
  message(FATAL_ERROR "expected one error, prioq.hpp's naming C++17; got ${count}:\n${output}")
endif()
message(STATUS "refused as it should be:\n${output}")
