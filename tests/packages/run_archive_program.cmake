# Runs the prioq program of the unpacked archive, or of the Debian package
# prioq, with no --library: it finds the library in the library directory
# beside its own bin/ (the archive's lib/, Debian's multiarch directory).
#   cmake -DPREFIX=... -DWORK_DIR=... -P run_archive_program.cmake

include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${WORK_DIR}/session.txt "Push 1 10 5\nPush 2 20 9\nPop\nPop\nIsEmpty\n")
run_capturing(output ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
              ${PREFIX}/bin/prioq shell ${WORK_DIR}/session.txt)
expect_match("${output}" "^S_OK\nS_OK\nS_OK 20\nS_OK 10\ntrue\n$" "the program's session")
