# The packages CPack makes from the install rules (scripts/package.sh runs
# it for every flavour, each a package-* configure preset): on Windows an SDK zip named for the version, the
# architecture and the C++ ABI; on Linux an archive of the whole tree, or,
# with PRIOQ_DEBIAN_PACKAGES, the Debian packages of its components:
# libprioq1, libprioq-dev and prioq (the program).

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the prioq developers")
set(CPACK_PACKAGE_CONTACT "${PRIOQ_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "\
prioq gives a host process thread-safe priority queues behind a small,
binary-stable C++ interface: a host gets a queue from CreateQueue, calls
it from any number of threads, and gives it back to DeleteQueue. Entries
are a key, a value and a signed priority; besides taking the foremost
entry, a host can remove entries by key or by value, consume them in two
phases, limit a queue and close it. Every failure is a 32-bit status code.
")
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PRIOQ_SDK_NAME})
elseif(NOT PRIOQ_DEBIAN_PACKAGES)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_STRIP_FILES ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development program)
  # name_version_architecture.deb, as Debian names its packages.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SOURCE ${PROJECT_NAME})
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The one step CPack has no variables for, run on the packages it made
  # before it writes their checksums: the library's packages Multi-Arch:
  # same, and their ldconfig scripts out (cmake/debian/finish_packages.cmake).
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/finish_packages.cmake)
  set(CPACK_PRIOQ_MULTI_ARCH_PACKAGES ${PRIOQ_RUNTIME_PACKAGE} ${PRIOQ_DEVELOPMENT_PACKAGE})

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${PRIOQ_RUNTIME_PACKAGE})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # Each package's description has a synopsis of its own as its first line.
  # CPack puts the summary before it unless the summary is CPack's default
  # (CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY), which is set here for that.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "${PROJECT_DESCRIPTION}
${CPACK_PACKAGE_DESCRIPTION}
This package holds the shared library.")
  # The library is in a directory the dynamic loader searches: its cache is
  # brought up to date by libc's ldconfig trigger. The symbols file tells
  # dpkg-shlibdeps which version of libprioq1 brought each exported function
  # (both came with 1.0.0), so that a host depends on no later one than it
  # needs.
  set(PRIOQ_DEBIAN_SYMBOLS ${PROJECT_BINARY_DIR}/debian/symbols)
  file(CONFIGURE OUTPUT ${PRIOQ_DEBIAN_SYMBOLS} CONTENT
"libprioq.so.${PROJECT_VERSION_MAJOR} ${PRIOQ_RUNTIME_PACKAGE} #MINVER#
* Build-Depends-Package: ${PRIOQ_DEVELOPMENT_PACKAGE}
 CreateQueue@Base 1.0.0
 DeleteQueue@Base 1.0.0
")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/triggers ${PRIOQ_DEBIAN_SYMBOLS})
  # Depends comes from what the library links, as dpkg-shlibdeps sees it;
  # the shlibs file lets packages built against prioq depend on it.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${PRIOQ_DEVELOPMENT_PACKAGE})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${PRIOQ_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Thread-safe priority queues: development files
${CPACK_PACKAGE_DESCRIPTION}
This package holds what a host builds with: the headers (prioq.h for C and
C++, prioq.hpp and its parts with C++17 helpers), the link to the shared
library, a CMake package (find_package(prioq)), a pkg-config file, and the
documentation with examples in /usr/share/doc/${PRIOQ_DEVELOPMENT_PACKAGE}.")

  # The program loads the library at run time, by path: dpkg-shlibdeps sees
  # only the C and C++ runtimes it links, so it depends on this libprioq1 by
  # name.
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${PRIOQ_PROGRAM_PACKAGE})
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "${PRIOQ_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "Thread-safe priority queues: shell and demonstration program
${CPACK_PACKAGE_DESCRIPTION}
This package holds the prioq program, a host of the library: 'prioq shell'
runs queue operations one per line, 'prioq demo' runs producers and
consumers on one bounded queue and checks that every entry was consumed
exactly once.")
endif()

include(CPack)
