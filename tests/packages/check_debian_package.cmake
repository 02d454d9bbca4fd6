# Checks the Debian package as dpkg sees it, then extracts it with dpkg -x
# into a scratch root: its metadata (Depends computed from the library, the
# shlibs file for packages built against it), files owned by root, and
# exactly the listed files.
#   cmake -DDEB=... -DROOT=... -DCONTENTS=... -DSOURCE_DIR=... -DVERSION=...
#         -DVERSION_MAJOR=... -DLIBDIR=... -DARCHITECTURE=... -DSUMMARY=...
#         -P check_debian_package.cmake

include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)

function(expect_field field regex)
  run_capturing(value dpkg-deb --field ${DEB} ${field})
  string(STRIP "${value}" value)
  expect_match("${value}" "${regex}" "the field ${field}")
endfunction()

regex_escape(version "${VERSION}")
regex_escape(summary "${SUMMARY}")
expect_field(Package "^prioq$")
expect_field(Version "^${version}$")
expect_field(Architecture "^${ARCHITECTURE}$")
expect_field(Maintainer "^[^<>]+ <[^@<> ]+@[^@<> ]+>$")
expect_field(Section "^libdevel$")
expect_field(Priority "^optional$")
# What dpkg-shlibdeps found the library to need: the C and C++ runtimes.
expect_field(Depends "(^|, )libc6 \\(>= [0-9.]+\\)(,|$)")
expect_field(Depends "(^|, )libstdc\\+\\+6 \\(>= [0-9.]+\\)(,|$)")
expect_field(Description "^${summary}\n [^\n]+")

run_capturing(shlibs dpkg-deb --info ${DEB} shlibs)
expect_match("${shlibs}" "^libprioq ${VERSION_MAJOR} prioq \\(>= ${version}\\)"
             "the shlibs file")

run_capturing(listing dpkg-deb --contents ${DEB})
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
foreach(line IN LISTS listing)
  expect_match("${line}" "^[-dl][-rwx]+ root/root " "ownership in the package")
endforeach()

file(REMOVE_RECURSE ${ROOT})
run(dpkg --extract ${DEB} ${ROOT})
file(GLOB top RELATIVE ${ROOT} ${ROOT}/*)
if(NOT top STREQUAL "usr")
  message(FATAL_ERROR "the package installs outside /usr: ${top}")
endif()
expect_linux_tree(${ROOT}/usr ${CONTENTS})
