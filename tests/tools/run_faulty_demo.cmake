# Runs a short `prioq demo` against the faulty library with one fault chosen,
# and checks that the demo reaches its verdict in bounded time, with the exit
# status expected and exactly one check line, the one expected.
#   cmake -DPROGRAM=... -DLIBRARY=... -DFAULT=name -DSTATUS=n -DLINE=regex
#         [-DEMULATOR=wine] -P run_faulty_demo.cmake

set(ENV{PRIOQ_FAULT} ${FAULT})
execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} --library ${LIBRARY} demo --entries 20000 --producers 3
          --consumers 3 --limit 64 --seed 5
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 120)
string(REPLACE "\r\n" "\n" output "${output}")
message("${output}${errors}")
if(NOT "${status}" STREQUAL "${STATUS}")
  message(FATAL_ERROR "with the fault '${FAULT}', prioq demo ended with '${status}', not ${STATUS}")
endif()
string(REGEX MATCHALL "\ncheck [^\n]*" checks "${output}")
list(LENGTH checks count)
if(NOT count EQUAL 1 OR NOT output MATCHES "\n${LINE}\n")
  message(FATAL_ERROR "with the fault '${FAULT}', the summary should hold exactly one check "
                      "line, matching\n  ${LINE}")
endif()
