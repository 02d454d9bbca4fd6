# Installs the header, the library and a CMake package, so that a host can
# find_package(prioq) and link prioq::prioq.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS prioq
  EXPORT prioqTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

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
