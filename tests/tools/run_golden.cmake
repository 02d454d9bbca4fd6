# Runs `prioq shell NAME.in` and compares its standard output, standard
# error and exit status with NAME.out, NAME.err and NAME.status.
#   cmake -DPROGRAM=... -DGOLDEN=<dir>/NAME [-DEMULATOR=wine] -P run_golden.cmake

execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} shell ${GOLDEN}.in
  OUTPUT_VARIABLE actual_out
  ERROR_VARIABLE actual_err
  RESULT_VARIABLE actual_status)

file(READ ${GOLDEN}.out expected_out)
file(READ ${GOLDEN}.err expected_err)
file(STRINGS ${GOLDEN}.status expected_status LIMIT_COUNT 1)
# Windows programs write CRLF line ends.
string(REPLACE "\r\n" "\n" actual_out "${actual_out}")
string(REPLACE "\r\n" "\n" actual_err "${actual_err}")
if(EMULATOR)
  # Wine's own diagnostics are not the program's.
  string(REGEX REPLACE "[^\n]*:fixme:[^\n]*\n" "" actual_err "${actual_err}")
endif()

foreach(stream out err status)
  if(NOT "${actual_${stream}}" STREQUAL "${expected_${stream}}")
    message(SEND_ERROR "${stream} differs from ${GOLDEN}.${stream}\n"
                       "--- expected\n${expected_${stream}}\n--- actual\n${actual_${stream}}")
  endif()
endforeach()
