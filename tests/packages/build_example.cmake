# Builds one of the examples a package ships, from the unpacked package
# alone, and runs it (under Wine when it is a Windows program).
#   cmake -DEXAMPLES=<package>/share/doc/prioq/examples -DEXAMPLE=<name>
#         -DPROGRAM=<file name> -DEXPECT=<its line> -DWORK_DIR=...
#         [-DTOOLCHAIN=<file in EXAMPLES/toolchains>] [-DPRIOQ_DIR=... | -DPREFIX=...]
#         [-DWINE=...] [-DCXX_STANDARD=...] -P build_example.cmake
# CXX_STANDARD: the standard the host project asks for (CMAKE_CXX_STANDARD).

include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(configure ${CMAKE_COMMAND} -S ${EXAMPLES}/${EXAMPLE} -B ${WORK_DIR} -DCMAKE_BUILD_TYPE=Release)
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${EXAMPLES}/toolchains/${TOOLCHAIN})
endif()
if(PRIOQ_DIR)
  list(APPEND configure -Dprioq_DIR=${PRIOQ_DIR})
endif()
if(PREFIX)
  list(APPEND configure -DCMAKE_PREFIX_PATH=${PREFIX})
endif()
if(CXX_STANDARD)
  list(APPEND configure -DCMAKE_CXX_STANDARD=${CXX_STANDARD})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${WORK_DIR})
if(WINE)
  run_capturing(output ${WINE} ${WORK_DIR}/${PROGRAM})
else()
  # Built against the package where it lies: CMake gives the program a run
  # path to its library.
  run_capturing(output ${WORK_DIR}/${PROGRAM})
endif()
expect_match("${output}" "${EXPECT}" "the output of ${PROGRAM}")
