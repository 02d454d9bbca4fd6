# Unpacks a Windows SDK zip into a scratch directory as a host developer
# would, and checks what it holds: exactly the listed files under one
# directory named for the package, the license, the changelog's entry.
#   cmake -DZIP=... -DSCRATCH=... -DNAME=... -DCONTENTS=... -DSOURCE_DIR=...
#         -DVERSION=... -P unpack_windows_sdk.cmake  (CONTENTS: list files, comma-separated)

include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${SCRATCH})
file(GLOB top RELATIVE ${SCRATCH} ${SCRATCH}/*)
if(NOT top STREQUAL NAME)
  message(FATAL_ERROR "${ZIP} should hold one directory, ${NAME}; it holds: ${top}")
endif()

set(sdk ${SCRATCH}/${NAME})
expect_files(${sdk} ${CONTENTS})
expect_license(${sdk}/share/doc/prioq/LICENSE)
expect_changelog(${sdk}/share/doc/prioq/CHANGELOG.md)
expect_license(${sdk}/LICENSE)
expect_changelog(${sdk}/CHANGELOG.md)
