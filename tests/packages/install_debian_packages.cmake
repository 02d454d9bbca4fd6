# Extracts the three Debian packages into one scratch root, as installing
# them all would lay them out, and checks the library, its links and the
# documentation there.
#   cmake -DRUNTIME_DEB=... -DDEVELOPMENT_DEB=... -DPROGRAM_DEB=... -DROOT=... -DSOURCE_DIR=...
#         -DVERSION=... -DVERSION_MAJOR=... -DLIBDIR=... -P install_debian_packages.cmake

set(DOCDIR share/doc/libprioq-dev)
set(LICENSE_NAME copyright)
include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)

file(REMOVE_RECURSE ${ROOT})
run(dpkg --extract ${RUNTIME_DEB} ${ROOT})
run(dpkg --extract ${DEVELOPMENT_DEB} ${ROOT})
run(dpkg --extract ${PROGRAM_DEB} ${ROOT})
expect_linux_library(${ROOT}/usr)
# The pkg-config file names the system's prefix, where the packages install.
file(STRINGS ${ROOT}/usr/${LIBDIR}/pkgconfig/prioq.pc prefix REGEX "^prefix=")
if(NOT prefix STREQUAL "prefix=/usr")
  message(FATAL_ERROR "prioq.pc has ${prefix}, not prefix=/usr")
endif()
