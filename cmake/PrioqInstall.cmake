# Installs what a host builds against, the same tree that every package
# holds: the headers, the library (on Windows the DLL and its import
# library), a CMake package defining prioq::prioq and prioq::helpers, a
# pkg-config file (not for MSVC-ABI hosts, which have no use for one), the
# documentation with the shipped examples, the license and the changelog.
#
# Two components split it as Debian does: "runtime" is the shared library
# under its SONAME, "development" everything a host builds with; a third,
# "program", is the prioq program (tools/), where it is built. The archives
# hold them all.
#
# PRIOQ_DEBIAN_PACKAGES adds what each Debian package carries in its own
# documentation directory (copyright, changelog.gz); the preset
# package-linux-debian turns it on for the build that makes them.

include(GNUInstallDirs)
include(PrioqPackageConfig)

option(PRIOQ_DEBIAN_PACKAGES "Install for the Debian packages libprioq1, libprioq-dev and prioq"
  OFF)
set(PRIOQ_RUNTIME_PACKAGE libprioq${PROJECT_VERSION_MAJOR})
set(PRIOQ_DEVELOPMENT_PACKAGE libprioq-dev)
set(PRIOQ_PROGRAM_PACKAGE ${PROJECT_NAME})
set(PRIOQ_PACKAGE_CONTACT "the prioq developers <dev@prioq.invalid>")

install(TARGETS prioq_library prioq_helpers
  EXPORT prioqTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

# A stripped Linux binary keeps the compilers' .comment section, which
# Debian's tools take out (lintian: binary-has-unneeded-section); so does this
# install, after the strip, when it strips: the library's and, where it is
# built, the program's (installed by tools/, before this).
function(prioq_install_without_comment target directory component)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${directory}/$<TARGET_FILE_NAME:${target}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()"
    COMPONENT ${component})
endfunction()
if(NOT WIN32 AND CMAKE_OBJCOPY)
  prioq_install_without_comment(prioq_library ${CMAKE_INSTALL_LIBDIR} runtime)
  if(TARGET prioq_program)
    prioq_install_without_comment(prioq_program ${CMAKE_INSTALL_BINDIR} program)
  endif()
endif()

# Every header in interface/ is for hosts; none is listed here by name.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/interface/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

# The CMake package, as the build tree has it (PrioqPackageConfig.cmake).
set(PRIOQ_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/prioq)
install(EXPORT prioqTargets
  NAMESPACE prioq::
  DESTINATION ${PRIOQ_PACKAGE_DIR}
  COMPONENT development)
# Its configuration is made apart from the build tree's (PrioqPackageConfig),
# which lies at the top of the build directory.
set(PRIOQ_INSTALLED_CONFIG_DIR ${PROJECT_BINARY_DIR}/installed-package)
prioq_package_config(${PRIOQ_INSTALLED_CONFIG_DIR} ${PRIOQ_PACKAGE_DIR})
install(FILES
  ${PRIOQ_INSTALLED_CONFIG_DIR}/prioqConfig.cmake
  ${PRIOQ_INSTALLED_CONFIG_DIR}/prioqConfigVersion.cmake
  DESTINATION ${PRIOQ_PACKAGE_DIR}
  COMPONENT development)

# pkg-config. Installed under /usr, the system's own prefix, it names it;
# anywhere else its prefix is relative to where the file lies, so that an
# unpacked archive works wherever it is.
if(NOT PRIOQ_WINDOWS_ABI STREQUAL "msvc")
  set(PRIOQ_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(PRIOQ_PKGCONFIG_PREFIX /usr)
  else()
    file(RELATIVE_PATH to_prefix /prefix/${PRIOQ_PKGCONFIG_DIR} /prefix)
    string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
    set(PRIOQ_PKGCONFIG_PREFIX "\${pcfiledir}/${to_prefix}")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/prioq.pc.in ${PROJECT_BINARY_DIR}/prioq.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/prioq.pc
    DESTINATION ${PRIOQ_PKGCONFIG_DIR}
    COMPONENT development)
endif()

# The documentation, where the headers send their readers: share/doc/prioq/
# of every archive, and in the Debian packages the documentation directory of
# the package that holds it, /usr/share/doc/libprioq-dev/, whose copyright
# file is the license. The README, the host guide, the changelog, the
# license, and the examples (examples/README.md says what each is).
if(PRIOQ_DEBIAN_PACKAGES)
  set(PRIOQ_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PRIOQ_DEVELOPMENT_PACKAGE})
  set(license_files "")
else()
  set(PRIOQ_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
  set(license_files ${PROJECT_SOURCE_DIR}/LICENSE)
endif()
# The README, the guide and the changelog with their links rewritten for the
# package (PrioqShippedDocs.cmake).
include(PrioqShippedDocs)
prioq_shipped_markdown(shipped_readme README.md ${PRIOQ_DOC_DIR})
prioq_shipped_markdown(shipped_guide docs/guide.md ${PRIOQ_DOC_DIR})
prioq_shipped_markdown(shipped_changelog CHANGELOG.md ${PRIOQ_DOC_DIR})
install(FILES
  ${shipped_readme}
  ${shipped_guide}
  ${shipped_changelog}
  ${license_files}
  DESTINATION ${PRIOQ_DOC_DIR}
  COMPONENT development)
if(EXISTS ${PROJECT_SOURCE_DIR}/examples)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
    DESTINATION ${PRIOQ_DOC_DIR}/examples
    COMPONENT development)
endif()

# A Windows SDK also has the license and the changelog at its top, where its
# users look; it and the Linux archive have a README there for those who
# unpack them, which says what is inside and where to read on
# (docs/package_readme.md): their package-* presets ask for it with
# PRIOQ_PACKAGE_README, which an installation into a shared prefix leaves off.
# The Debian packages, installed under /usr, have no top of their own.
if(WIN32)
  prioq_shipped_markdown(top_changelog CHANGELOG.md .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${top_changelog}
    DESTINATION .
    COMPONENT development)
endif()
option(PRIOQ_PACKAGE_README "Install a README at the top, as the archives have" OFF)
if(PRIOQ_PACKAGE_README)
  prioq_shipped_markdown(package_readme docs/package_readme.md . README.md)
  install(FILES ${package_readme} DESTINATION . COMPONENT development)
endif()

# Each Debian package's own documentation directory: the license as the
# machine-readable copyright file, and a changelog in Debian's format
# pointing to the project's.
if(PRIOQ_DEBIAN_PACKAGES)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
  string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
  # In the copyright format a blank line inside a field is a lone " .".
  string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REGEX REPLACE "\n" "\n " license_text "${license_text}")
  string(REGEX REPLACE "^Copyright [(]c[)] " "" copyright_holder "${PRIOQ_COPYRIGHT}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${copyright_holder}
License: ${PRIOQ_LICENSE}
 ${license_text}
")
  # The release date is the changelog's, so that the file is the same on
  # every build.
  file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release ENCODING UTF-8
    REGEX "^## ${PROJECT_VERSION} " LIMIT_COUNT 1)
  string(REGEX MATCH "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]" release_date "${release}")
  if(NOT release_date)
    message(FATAL_ERROR "CHANGELOG.md has no dated entry for ${PROJECT_VERSION}")
  endif()
  execute_process(COMMAND date -u -R -d "${release_date} 12:00"
    OUTPUT_VARIABLE changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog CONTENT
"${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}; its changes are in
    /usr/share/doc/${PRIOQ_DEVELOPMENT_PACKAGE}/CHANGELOG.md (package ${PRIOQ_DEVELOPMENT_PACKAGE}).

 -- ${PRIOQ_PACKAGE_CONTACT}  ${changelog_date}
")
  # Compressed as Debian's tools do: best compression, no name or time.
  execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog
    COMMAND_ERROR_IS_FATAL ANY)
  # The program's manual page, compressed as Debian's tools do.
  set(PRIOQ_RELEASE_DATE ${release_date})
  configure_file(${PROJECT_SOURCE_DIR}/tools/prioq.1.in ${PROJECT_BINARY_DIR}/debian/prioq.1 @ONLY)
  execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/prioq.1
    COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/debian/prioq.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT program)
  foreach(component runtime development program)
    if(component STREQUAL "runtime")
      set(package ${PRIOQ_RUNTIME_PACKAGE})
    elseif(component STREQUAL "development")
      set(package ${PRIOQ_DEVELOPMENT_PACKAGE})
    else()
      set(package ${PRIOQ_PROGRAM_PACKAGE})
    endif()
    install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
      COMPONENT ${component})
  endforeach()
endif()
