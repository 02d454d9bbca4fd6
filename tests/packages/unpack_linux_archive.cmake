# Unpacks the Linux archive into a scratch directory and checks it holds
# exactly the listed files under one directory named for the package, the
# library with its links, the license and the changelog's entry.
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
