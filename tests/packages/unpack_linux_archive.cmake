# Unpacks the Linux archive into a scratch directory and checks it holds
# exactly the listed files under one directory named for the package, the
# library with its links, the license and the changelog's entry, and the
# library's demands on the C and C++ runtimes.
#   cmake -DARCHIVE=... -DSCRATCH=... -DNAME=... -DCONTENTS=<list,...> -DSOURCE_DIR=...
#         -DVERSION=... -DVERSION_MAJOR=... -DLIBDIR=... -P unpack_linux_archive.cmake

include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${SCRATCH})
file(GLOB top RELATIVE ${SCRATCH} ${SCRATCH}/*)
if(NOT top STREQUAL NAME)
  message(FATAL_ERROR "${ARCHIVE} should hold one directory, ${NAME}; it holds: ${top}")
endif()
expect_files(${SCRATCH}/${NAME} ${CONTENTS})
expect_linux_library(${SCRATCH}/${NAME})

# The archive is for other Linux systems: its library asks no more of them
# than glibc 2.2.5 and uses no versioned symbol of libstdc++ (its program,
# built with this system's runtimes, needs them; the README says so).
run_capturing(symbols objdump -T ${SCRATCH}/${NAME}/${LIBDIR}/libprioq.so.${VERSION})
string(REGEX MATCHALL "GLIBC[A-Z]*_[0-9.]+" versions "${symbols}")
list(REMOVE_DUPLICATES versions)
if(NOT versions STREQUAL "GLIBC_2.2.5")
  message(FATAL_ERROR "the archive's library needs ${versions}, not only GLIBC_2.2.5")
endif()
