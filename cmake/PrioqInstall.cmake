# Installs what a host builds against, the same tree that every package
# holds: the headers, the library (on Windows the DLL and its import
# library), a CMake package defining prioq::prioq, a pkg-config file (not for
# MSVC-ABI hosts, which have no use for one), the license and the changelog.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS prioq_library
  EXPORT prioqTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Every header in interface/ is for hosts; none is listed here by name.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/interface/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

# The CMake package. Its configuration turns away a host whose C++ ABI or
# platform the library was not built for, naming the package it needs.
set(PRIOQ_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/prioq)
install(EXPORT prioqTargets
  NAMESPACE prioq::
  DESTINATION ${PRIOQ_PACKAGE_DIR})
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/prioqConfig.cmake.in
  ${PROJECT_BINARY_DIR}/prioqConfig.cmake
  INSTALL_DESTINATION ${PRIOQ_PACKAGE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/prioqConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/prioqConfig.cmake
  ${PROJECT_BINARY_DIR}/prioqConfigVersion.cmake
  DESTINATION ${PRIOQ_PACKAGE_DIR})

# pkg-config, with its prefix relative to where the file lies, so that an
# unpacked archive works wherever it is.
if(NOT PRIOQ_WINDOWS_ABI STREQUAL "msvc")
  set(PRIOQ_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH PRIOQ_PKGCONFIG_TO_PREFIX
    /prefix/${PRIOQ_PKGCONFIG_DIR} /prefix)
  string(REGEX REPLACE "/$" "" PRIOQ_PKGCONFIG_TO_PREFIX "${PRIOQ_PKGCONFIG_TO_PREFIX}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/prioq.pc.in ${PROJECT_BINARY_DIR}/prioq.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/prioq.pc DESTINATION ${PRIOQ_PKGCONFIG_DIR})
endif()

# The license and the changelog: at the top of a Windows SDK, where its
# users look; on Linux in the package's documentation directory, the license
# as the machine-readable copyright file Debian expects there.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
else()
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
  string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
  # In the copyright format a blank line inside a field is a lone " .".
  string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REGEX REPLACE "\n" "\n " license_text "${license_text}")
  string(REGEX REPLACE "^Copyright [(]c[)] " "" copyright_holder "${PRIOQ_COPYRIGHT}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${copyright_holder}
License: ${PRIOQ_LICENSE}
 ${license_text}
")
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
