# Configures, builds and runs the consumer project against the built
# project: FROM=installed installs it into a scratch prefix first, and runs
# the installed prioq program when the build has it; FROM=build_tree finds
# the package in the build directory itself, as a host that points
# CMAKE_PREFIX_PATH at a build of prioq does. Through find_package, with a
# host of one part of the helpers alone (status_names.cc through
# prioq::helpers); the installed prioq program must find the installed
# library without --library.
#   cmake -DFROM=installed|build_tree -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=...
#         -DCXX=... [-DCXX_FLAGS=...] -P run_consumer_test.cmake

file(REMOVE_RECURSE "${WORK_DIR}")

include(${CMAKE_CURRENT_LIST_DIR}/../support/script_commands.cmake)

if(FROM STREQUAL "installed")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix")
  set(prefix "${WORK_DIR}/prefix")
elseif(FROM STREQUAL "build_tree")
  set(prefix "${BUILD_DIR}")
else()
  message(FATAL_ERROR "FROM is installed or build_tree, not '${FROM}'")
endif()
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    -DCMAKE_BUILD_TYPE=Release)
# The package found is the one meant, not another prioq on the machine.
file(STRINGS "${WORK_DIR}/build/CMakeCache.txt" found REGEX "^prioq_DIR:")
string(REGEX REPLACE "^[^=]*=" "" found "${found}")
file(REAL_PATH "${prefix}" real_prefix)
file(REAL_PATH "${found}" found)
string(FIND "${found}/" "${real_prefix}/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the consumer found prioq in ${found}, not in ${real_prefix}")
endif()
run(${CMAKE_COMMAND} --build "${WORK_DIR}/build")
run("${WORK_DIR}/build/consumer")
run("${WORK_DIR}/build/consumer_status_names")
run("${WORK_DIR}/build/consumer_waiting")

# The installed prioq program finds the installed library by itself, in the
# library directory beside its own, with no --library.
set(program "${WORK_DIR}/prefix/bin/prioq")
if(FROM STREQUAL "installed" AND EXISTS "${program}")
  file(WRITE "${WORK_DIR}/session.txt" "Push 1 10 5\nPop\n")
  run_capturing(output "${program}" shell "${WORK_DIR}/session.txt")
  if(NOT output STREQUAL "S_OK\nS_OK 10\n")
    message(FATAL_ERROR "the installed prioq program said:\n${output}")
  endif()
endif()
