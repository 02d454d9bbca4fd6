# Runs a copy of the program in a directory with no library beside it or in
# ../lib: it must exit with status 2, naming both places and --library.
#   cmake -DPROGRAM=... -DWORK_DIR=... -P run_without_library.cmake

file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${PROGRAM} DESTINATION ${WORK_DIR}/bin)
get_filename_component(name ${PROGRAM} NAME)
execute_process(COMMAND ${WORK_DIR}/bin/${name} shell
                INPUT_FILE /dev/null
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" bin "${WORK_DIR}/bin")
string(CONCAT expected "prioq: looked for the library in ${bin}/libprioq\\.so\\.1 and "
       "${bin}/\\.\\./lib/libprioq\\.so\\.1; name another with --library PATH\n")
if(NOT status EQUAL 2 OR NOT errors MATCHES "${expected}")
  message(FATAL_ERROR "without a library the program answered ${status}:\n${errors}")
endif()
message(STATUS "refused as it should be:\n${errors}")
