# Runs lintian, with its pedantic checks, over the Debian packages: any tag
# it gives fails the test.
#   cmake -DLINTIAN=... -DDEBS=<deb>,<deb> -P check_lintian.cmake

string(REPLACE "," ";" DEBS "${DEBS}")
execute_process(COMMAND ${LINTIAN} --pedantic --info --fail-on error,warning,info,pedantic
                        ${DEBS}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "lintian:\n${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian found something (exit status ${result})")
endif()
