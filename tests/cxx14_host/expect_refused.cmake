# Compiles cxx14_host.cc as C++14 with HEADER included and expects the build
# to stop with that header's one message naming C++17, and no other error.
#   cmake -DCOMPILER=... -DFLAGS=<list> -DSOURCE=... -DHEADER=prioq.hpp -DINCLUDE_DIR=...
#         -P expect_refused.cmake

set(defines "")
if(NOT HEADER STREQUAL "prioq.hpp")
  set(defines "-DPRIOQ_CXX14_HEADER=<${HEADER}>")
endif()
execute_process(COMMAND ${COMPILER} -I${INCLUDE_DIR} ${defines} ${FLAGS} ${SOURCE}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "a C++14 host compiled with ${HEADER}:\n${output}")
endif()
string(REGEX MATCHALL "error:" errors "${output}")
list(LENGTH errors count)
string(REPLACE "." "\\." pattern "${HEADER}")
if(NOT output MATCHES "[^_a-z]${pattern} needs C\\+\\+17 or later" OR NOT count EQUAL 1)
  message(FATAL_ERROR "expected one error, ${HEADER}'s naming C++17; got ${count}:\n${output}")
endif()
message(STATUS "refused as it should be:\n${output}")
