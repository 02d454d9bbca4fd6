# Runs lintian over the Debian packages with every tag shown: its pedantic
# checks and its informational tags (--display-info; --info would only
# explain the tags it shows). Any tag fails the test, whatever its level:
# lintian's own verdict (--fail-on) and any tag line in its output.
#   cmake -DLINTIAN=... -DDEBS=<deb>,<deb> -P check_lintian.cmake

string(REPLACE "," ";" DEBS "${DEBS}")
execute_process(COMMAND ${LINTIAN} --pedantic --display-info --display-experimental
                        --fail-on error,warning,info,pedantic,experimental ${DEBS}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "lintian:\n${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian found something (exit status ${result})")
endif()
# A tag is a line "X: package[ type]: tag ...", X one of E W I P X O C.
if(output MATCHES "(^|\n)[EWIPXOC]: [^ \n]+( [a-z]+)?: [a-z]")
  message(FATAL_ERROR "lintian gave tags")
endif()
