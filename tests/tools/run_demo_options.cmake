# Runs `prioq demo` with every kind of bad value of every option, each of
# which must be refused (exit status 2, a message naming the option, no run),
# and with the smallest and largest values accepted, which must run and pass.
#   cmake -DPROGRAM=... [-DEMULATOR=wine] [-DLARGEST_ENTRIES=ON] [-DRUN_ENTRIES=20000]
#         -P run_demo_options.cmake
# RUN_ENTRIES is what the runs of many threads and of the largest limit and
# seed produce (20,000 unless given).

# option | largest value
set(options "--producers|256" "--consumers|256" "--entries|10000000" "--limit|4294967295"
            "--seed|4294967295")

function(run_demo)
  execute_process(
    COMMAND ${EMULATOR} ${PROGRAM} demo ${ARGN}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    TIMEOUT 300)
  string(REPLACE "\r\n" "\n" output "${output}")
  set(output "${output}" PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
endfunction()

foreach(entry ${options})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 option)
  list(GET fields 1 largest)
  math(EXPR above "${largest} + 1")
  foreach(value 0 -1 abc 1.5 1e3 0x10 +5 " 7" ${above} 99999999999999999999999 MISSING)
    if(value STREQUAL "MISSING")
      run_demo(--seed 3 ${option})
    else()
      run_demo(${option} "${value}")
    endif()
    if(NOT status EQUAL 2 OR NOT errors MATCHES "prioq: demo: ${option} " OR
       NOT output STREQUAL "")
      message(SEND_ERROR "'demo ${option} ${value}' was not refused as it should be: exit "
                         "status ${status}, standard error:\n${errors}")
    endif()
  endforeach()
endforeach()

run_demo(--bogus 1)
if(NOT status EQUAL 2 OR NOT errors MATCHES "unknown option '--bogus'")
  message(SEND_ERROR "'demo --bogus 1' was not refused: ${status}\n${errors}")
endif()

# Arguments of a run, then the entries it must produce.
function(expect_run entries)
  run_demo(${ARGN})
  if(NOT status EQUAL 0 OR NOT output MATCHES "\nproduced +${entries}\n" OR
     NOT output MATCHES "\ncheck +ok:")
    message(SEND_ERROR "'demo ${ARGN}' did not run to a passed check: exit status "
                       "${status}\n${output}${errors}")
  endif()
endfunction()
expect_run(1 --producers 1 --consumers 1 --entries 1 --limit 1 --seed 1)
if(NOT RUN_ENTRIES)
  set(RUN_ENTRIES 20000)
endif()
expect_run(${RUN_ENTRIES} --producers 256 --consumers 256 --entries ${RUN_ENTRIES})
expect_run(${RUN_ENTRIES} --limit 4294967295 --seed 4294967295 --entries ${RUN_ENTRIES})
if(LARGEST_ENTRIES)
  expect_run(10000000 --entries 10000000 --producers 1 --consumers 1)
endif()
