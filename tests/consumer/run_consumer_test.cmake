# Installs the built project into a scratch prefix, then configures, builds
# and runs the consumer project against that installation (through
# find_package, with a host of one part of the helpers alone, status_names.cc
# through prioq::helpers), and runs the installed prioq program, which must
# find the installed library without --library, when the build has it.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -P run_consumer_test.cmake

file(REMOVE_RECURSE "${WORK_DIR}")

include(${CMAKE_CURRENT_LIST_DIR}/../support/script_commands.cmake)

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build"
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build "${WORK_DIR}/build")
run("${WORK_DIR}/build/consumer")
run("${WORK_DIR}/build/consumer_status_names")

# The installed prioq program finds the installed library by itself, in the
# library directory beside its own, with no --library.
set(program "${WORK_DIR}/prefix/bin/prioq")
if(EXISTS "${program}")
  file(WRITE "${WORK_DIR}/session.txt" "Push 1 10 5\nPop\n")
  run_capturing(output "${program}" shell "${WORK_DIR}/session.txt")
  if(NOT output STREQUAL "S_OK\nS_OK 10\n")
    message(FATAL_ERROR "the installed prioq program said:\n${output}")
  endif()
endif()
