# Builds tests/consumer against an unpacked Linux package and runs it with
# the package's library.
#   MODE=find_package  through the CMake package, asking for the exact version
#   MODE=pkg-config    compiled with the flags of the package's prioq.pc
#   cmake -DMODE=... -DPREFIX=... -DLIBDIR=... -DPROJECT=... -DWORK_DIR=...
#         -DVERSION=... -DVERSION_MAJOR=... -DCXX=... [-DSYSROOT=...]
#         -P build_linux_consumer.cmake
# SYSROOT: where the root of a package that installs under /usr is unpacked.

include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(program ${WORK_DIR}/consumer)
regex_escape(prefix "${PREFIX}")

if(MODE STREQUAL "find_package")
  run(${CMAKE_COMMAND} -S ${PROJECT} -B ${WORK_DIR} -DCMAKE_CXX_COMPILER=${CXX}
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${PREFIX}
      -DPRIOQ_REQUIRED_VERSION=${VERSION} -DPRIOQ_EXACT_VERSION=ON)
  # The package found must be this one, not one installed on the machine.
  file(STRINGS ${WORK_DIR}/CMakeCache.txt found REGEX "^prioq_DIR:")
  expect_match("${found}" "=${prefix}/${LIBDIR}/cmake/prioq$" "where prioq was found")
  run(${CMAKE_COMMAND} --build ${WORK_DIR})
elseif(MODE STREQUAL "pkg-config")
  if(SYSROOT)
    # A prioq.pc that names /usr, read as if the root were the system's.
    set(ENV{PKG_CONFIG_SYSROOT_DIR} ${SYSROOT})
    set(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS} 1)
    set(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS} 1)
  endif()
  expect_pkg_config_version(${PREFIX}/${LIBDIR}/pkgconfig)
  run_capturing(flags pkg-config --cflags --libs prioq)
  string(STRIP "${flags}" flags)
  expect_match("${flags}" "^-I${prefix}/[^ ]+ -L${prefix}/[^ ]+ -lprioq$" "pkg-config's flags")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(MAKE_DIRECTORY ${WORK_DIR})
  run(${CXX} -std=c++17 -O2 ${PROJECT}/main.cc ${flags} -o ${program})
  # As the README says: a host built against a prefix the loader does not
  # search finds the library through a run path.
  run_capturing(libdir pkg-config --variable=libdir prioq)
  string(STRIP "${libdir}" libdir)
  run(${CXX} -std=c++17 -O2 ${PROJECT}/main.cc ${flags} -Wl,-rpath,${libdir}
      -o ${program}-rpath)
  run_capturing(output ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${program}-rpath)
  expect_match("${output}" "consumer: ok" "the output of the consumer with a run path")
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()

# Linked by SONAME, which the package's link resolves.
run_capturing(headers objdump -p ${program})
expect_match("${headers}" "NEEDED +libprioq\\.so\\.${VERSION_MAJOR}\n" "what the consumer needs")
run_capturing(output ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${PREFIX}/${LIBDIR} ${program})
expect_match("${output}" "consumer: ok" "the consumer's output")
