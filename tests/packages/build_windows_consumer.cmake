# Builds a host against an unpacked Windows SDK with a Windows toolchain and
# runs it under Wine.
#   MODE=find_package  configures the consumer project (find_package with
#                      the exact version), builds it, checks that the program
#                      imports the two entry points from prioq.dll, runs it
#   MODE=pkg-config    compiles tests/consumer/main.cc with the toolchain's
#                      compiler and the flags of the SDK's prioq.pc, runs it
#   MODE=wrong-abi, wrong-arch
#                      configures the consumer project (of the other ABI, or
#                      for the other architecture), which must fail with an
#                      error that names the SDK NEEDED
#   MODE=linux-host    configures the consumer project for Linux, with no
#                      toolchain, which must fail with an error that sends it
#                      to the Linux packages
#   cmake -DMODE=... -DSDK=... -DPROJECT=... -DTOOLCHAIN=... -DWORK_DIR=...
#         -DVERSION=... -DWINE=... -DREADOBJ=... [-DNEEDED=...]
#         -P build_windows_consumer.cmake

include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
# The MinGW toolchain confines package searches to its own sysroot, so the
# package is named by its directory rather than by a prefix to search.
set(configure
  ${CMAKE_COMMAND} -S ${PROJECT} -B ${WORK_DIR} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
  -DCMAKE_BUILD_TYPE=Release -DPRIOQ_REQUIRED_VERSION=${VERSION} -DPRIOQ_EXACT_VERSION=ON
  -Dprioq_DIR=${SDK}/lib/cmake/prioq)

# expect_imports(<program>): the program links prioq.dll at build time.
function(expect_imports program)
  run_capturing(headers ${READOBJ} --coff-imports ${program})
  string(REGEX MATCH "Name: prioq\\.dll\n[^}]*" imports "${headers}")
  expect_match("${imports}" "Symbol: CreateQueue " "imports of ${program} from prioq.dll")
  expect_match("${imports}" "Symbol: DeleteQueue " "imports of ${program} from prioq.dll")
endfunction()

if(MODE STREQUAL "find_package")
  run(${configure})
  run(${CMAKE_COMMAND} --build ${WORK_DIR})
  expect_imports(${WORK_DIR}/consumer.exe)
  run_capturing(output ${WINE} ${WORK_DIR}/consumer.exe)
  expect_match("${output}" "consumer: ok" "the consumer's output")
elseif(MODE STREQUAL "pkg-config")
  # The compiler the toolchain chooses, as CMake recorded it when it
  # configured the consumer project.
  run(${configure})
  file(GLOB compiler_file ${WORK_DIR}/CMakeFiles/*/CMakeCXXCompiler.cmake)
  include(${compiler_file})
  set(compiler ${CMAKE_CXX_COMPILER})
  expect_pkg_config_version(${SDK}/lib/pkgconfig)
  run_capturing(flags pkg-config --cflags --libs prioq)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(program ${WORK_DIR}/pkg-config/consumer.exe)
  file(MAKE_DIRECTORY ${WORK_DIR}/pkg-config)
  # The GCC runtimes linked in, as the toolchain does, so that the program
  # needs no DLL but prioq.dll and the system ones.
  run(${compiler} -std=c++17 -O2 ${PROJECT}/main.cc ${flags} -static-libgcc -static-libstdc++
      -o ${program})
  file(COPY ${SDK}/bin/prioq.dll DESTINATION ${WORK_DIR}/pkg-config)
  expect_imports(${program})
  run_capturing(output ${WINE} ${program})
  expect_match("${output}" "consumer: ok" "the consumer's output")
elseif(MODE MATCHES "^(wrong-abi|wrong-arch|linux-host)$")
  if(MODE STREQUAL "linux-host")
    list(FILTER configure EXCLUDE REGEX "^-DCMAKE_TOOLCHAIN_FILE=")
  endif()
  execute_process(COMMAND ${configure} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(result EQUAL 0)
    message(FATAL_ERROR "a host it does not serve (${MODE}) configured against ${SDK}:\n${output}")
  endif()
  # CMake wraps the message; compare it with its lines joined.
  string(REGEX REPLACE "[ \n]+" " " joined "${output}")
  if(MODE STREQUAL "linux-host")
    expect_match("${joined}" "is the prioq SDK for Windows hosts; on Linux, use the prioq Debian package"
                 "the configure error")
  else()
    regex_escape(needed "${NEEDED}.zip")
    expect_match("${joined}" "use the SDK ${needed} instead" "the configure error")
  endif()
  if(joined MATCHES "considered but not accepted")
    message(FATAL_ERROR "CMake's generic refusal, not the package's:\n${output}")
  endif()
  message(STATUS "turned away as it should be:\n${output}")
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
