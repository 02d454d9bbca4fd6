# Runs a short `prioq demo` and checks its summary: every entry produced and
# consumed, the per-path counts adding up, the closing check passed.
#   cmake -DPROGRAM=... [-DEMULATOR=wine] -P run_demo.cmake

set(entries 30000)
execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} demo --entries ${entries} --producers 3 --consumers 3
          --limit 64 --seed 7
  OUTPUT_VARIABLE output
  RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" output "${output}")
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "prioq demo exited with ${status}")
endif()

function(expect_count label expected)
  if(NOT output MATCHES "\n${label} +([0-9]+)")
    message(FATAL_ERROR "no '${label}' line in the summary")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL expected)
    message(FATAL_ERROR "${label}: ${CMAKE_MATCH_1}, expected ${expected}")
  endif()
endfunction()
expect_count(produced ${entries})
expect_count(consumed ${entries})

set(sum 0)
foreach(path "MarkNext \\+ RemoveByValue" "Pop" "PopNextUnmarked" "PopByKey" "drain after Close")
  if(NOT output MATCHES "\n  ${path} +([0-9]+)")
    message(FATAL_ERROR "no count for path '${path}'")
  endif()
  math(EXPR sum "${sum} + ${CMAKE_MATCH_1}")
endforeach()
if(NOT sum EQUAL entries)
  message(FATAL_ERROR "the paths add up to ${sum}, not ${entries}")
endif()
if(NOT output MATCHES "Push after Close: E_UNEXPECTED")
  message(FATAL_ERROR "Push after Close was not refused")
endif()
if(NOT output MATCHES "\ncpu time +[0-9.]+ s")
  message(FATAL_ERROR "no CPU time in the summary")
endif()
if(NOT output MATCHES "\ncheck +ok:")
  message(FATAL_ERROR "the closing check did not pass")
endif()
