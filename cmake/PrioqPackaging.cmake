# The packages CPack makes from the install rules (scripts/package.sh runs
# it for every flavour): on Windows an SDK zip named for the version, the
# architecture and the C++ ABI; on Linux an archive and a Debian package.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the prioq developers")
set(CPACK_PACKAGE_CONTACT "the prioq developers <dev@prioq.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "\
prioq gives a host process thread-safe priority queues behind a small,
binary-stable C++ interface: a host gets a queue from CreateQueue, calls
it from any number of threads, and gives it back to DeleteQueue. Entries
are a key, a value and a signed priority; besides taking the foremost
entry, a host can remove entries by key or by value, consume them in two
phases, limit a queue and close it. Every failure is a 32-bit status code.

This package holds the shared library, its headers, a CMake package
(find_package(prioq)) and a pkg-config file.")
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PRIOQ_SDK_NAME})
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_STRIP_FILES ON)
  # name_version_architecture.deb, as Debian names its packages.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends comes from what the library links, as dpkg-shlibdeps sees it;
  # the shlibs file lets packages built against prioq depend on it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
endif()

include(CPack)
