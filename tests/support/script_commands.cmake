# Helpers of the test scripts run with `cmake -P`, included by them.

# run(COMMAND...): runs a command, stops the test if it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

# run_capturing(<output variable> COMMAND...): runs a command, stops the test
# if it fails, and returns what it printed (both streams, CRs dropped).
function(run_capturing variable)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  string(REPLACE "\r" "" output "${output}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${output}")
  endif()
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()
