# Configures the subdirectory consumer project, which builds prioq from its
# source tree, with no build type of its own; builds and runs it.
#   cmake -DPRIOQ_SOURCE_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=...
#         [-DCXX_FLAGS=...] -P run_subdirectory_test.cmake

file(REMOVE_RECURSE "${WORK_DIR}")

include(${CMAKE_CURRENT_LIST_DIR}/../support/script_commands.cmake)

run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}"
    -DPRIOQ_SOURCE_DIR=${PRIOQ_SOURCE_DIR} -DPRIOQ_WARNINGS_AS_ERRORS=ON
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}")
run("${WORK_DIR}/consumer")
run("${WORK_DIR}/consumer_status_names")
run("${WORK_DIR}/consumer_waiting")
