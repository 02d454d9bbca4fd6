# Run by CPack after it has made the Debian packages (CPACK_POST_BUILD_SCRIPTS,
# PrioqPackaging.cmake), before it copies them out and writes their
# checksums: what CPack 3.25 cannot say, written into each package with
# dpkg-deb from the package's own tree, its files (and so their md5sums)
# unchanged.
#  * CPack gives a package with a library under /usr/lib maintainer scripts
#    that run ldconfig, and has no way to leave them out; the package's
#    ldconfig trigger (cmake/debian/triggers) does that job, as Debian asks,
#    so the scripts go.
#  * The packages in CPACK_PRIOQ_MULTI_ARCH_PACKAGES (libprioq1,
#    libprioq-dev) are Multi-Arch: same, a field CPack has no variable for:
#    the library and its development files are in the multiarch directory,
#    and what they share across architectures is the same for each. (The
#    program's package, prioq, is not a library's.)

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${deb}" NAME)
  string(REGEX REPLACE "_.*" "" package "${name}")
  if(NOT name MATCHES "\\.deb$" OR NOT package IN_LIST CPACK_PRIOQ_MULTI_ARCH_PACKAGES)
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  # Read with a newline before it, so that every field starts after one.
  file(READ "${tree}/DEBIAN/control" control)
  string(PREPEND control "\n")
  string(REGEX REPLACE "\nMulti-Arch:[^\n]*" "" control "${control}")
  string(REGEX REPLACE "(\nArchitecture:[^\n]*)" "\\1\nMulti-Arch: same" control "${control}")
  string(SUBSTRING "${control}" 1 -1 control)
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "${name}: Multi-Arch: same, the ldconfig trigger in place of scripts")
endforeach()
