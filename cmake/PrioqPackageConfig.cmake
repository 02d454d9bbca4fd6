# The CMake package of prioq, prioqConfig.cmake with its version file and
# targets, in two places: the build tree, so that a host can use a build of
# prioq without installing it (find_package(prioq) with prioq_DIR or
# CMAKE_PREFIX_PATH at the build directory), and the installed package
# (PrioqInstall.cmake). Both define the same targets, prioq::prioq and
# prioq::helpers, and turn away a host whose C++ ABI or platform the
# library was not built for (prioqConfig.cmake.in).
#
#   prioq_package_config(<directory> <destination>): writes
#   prioqConfig.cmake and prioqConfigVersion.cmake into <directory>, the
#   configuration for a package whose files lie at <destination>, relative
#   to the install prefix
#   prioq_export_build_tree(): the build tree's package, at the top of the
#   build directory, its targets the library as built there

include(CMakePackageConfigHelpers)

function(prioq_package_config directory destination)
  configure_package_config_file(
    ${PROJECT_SOURCE_DIR}/cmake/prioqConfig.cmake.in
    ${directory}/prioqConfig.cmake
    INSTALL_DESTINATION ${destination})
  # The version file leaves the architecture to prioqConfig.cmake, which
  # names the package a host of another one needs instead of CMake's
  # "considered but not accepted".
  write_basic_package_version_file(
    ${directory}/prioqConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion
    ARCH_INDEPENDENT)
endfunction()

function(prioq_export_build_tree)
  prioq_package_config(${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR})
  export(TARGETS prioq_library prioq_helpers
    NAMESPACE prioq::
    FILE ${PROJECT_BINARY_DIR}/prioqTargets.cmake)
endfunction()
