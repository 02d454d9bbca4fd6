# Checks one of the Debian packages as dpkg sees it, then extracts it with
# dpkg -x into a scratch root of its own: its metadata (the library's two
# Multi-Arch: same), files owned by root, and exactly the listed files.
#   PACKAGE=runtime      libprioq1: Depends computed from the library, the
#                        shlibs and symbols files for packages built against
#                        it, the ldconfig trigger and no maintainer scripts
#   PACKAGE=development  libprioq-dev: depends on exactly this libprioq1
#   PACKAGE=program      prioq: depends on exactly this libprioq1, which it
#                        loads, and on the runtimes it links
#   cmake -DPACKAGE=... -DDEB=... -DROOT=... -DCONTENTS=<list,...> -DSOURCE_DIR=...
#         -DVERSION=... -DVERSION_MAJOR=... -DLIBDIR=... -DARCHITECTURE=...
#         -P check_debian_package.cmake

set(DOCDIR share/doc/libprioq-dev)
include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)

function(expect_field field regex)
  run_capturing(value dpkg-deb --field ${DEB} ${field})
  string(STRIP "${value}" value)
  expect_match("${value}" "${regex}" "the field ${field}")
endfunction()

regex_escape(version "${VERSION}")
set(runtime_package libprioq${VERSION_MAJOR})
expect_field(Version "^${version}$")
expect_field(Architecture "^${ARCHITECTURE}$")
expect_field(Source "^prioq$")
expect_field(Maintainer "^[^<>]+ <[^@<> ]+@[^@<> ]+>$")
expect_field(Priority "^optional$")
# A synopsis, then a description of more than one line.
expect_field(Description "^[^\n]+\n [^\n]+\n [^\n]+")

run_capturing(members dpkg-deb --info ${DEB})
if(PACKAGE MATCHES "^(runtime|development)$")
  expect_field(Multi-Arch "^same$")
endif()
if(PACKAGE STREQUAL "runtime")
  expect_field(Package "^${runtime_package}$")
  expect_field(Section "^libs$")
  # What dpkg-shlibdeps found the library to need: the C and C++ runtimes.
  expect_field(Depends "(^|, )libc6 \\(>= [0-9.]+\\)(,|$)")
  expect_field(Depends "(^|, )libstdc\\+\\+6 \\(>= [0-9.]+\\)(,|$)")
  run_capturing(shlibs dpkg-deb --info ${DEB} shlibs)
  expect_match("${shlibs}" "^libprioq ${VERSION_MAJOR} ${runtime_package} \\(>= ${version}\\)"
               "the shlibs file")
  run_capturing(symbols dpkg-deb --info ${DEB} symbols)
  expect_match("${symbols}"
    "^libprioq\\.so\\.${VERSION_MAJOR} ${runtime_package} #MINVER#\n\\* Build-Depends-Package: libprioq-dev\n CreateQueue@Base 1\\.0\\.0\n DeleteQueue@Base 1\\.0\\.0\n$"
    "the symbols file")
  run_capturing(triggers dpkg-deb --info ${DEB} triggers)
  expect_match("${triggers}" "^activate-noawait ldconfig\n$" "the triggers file")
  if(members MATCHES " (postinst|postrm|preinst|prerm) ")
    message(FATAL_ERROR "${DEB} has maintainer scripts:\n${members}")
  endif()
elseif(PACKAGE STREQUAL "development")
  expect_field(Package "^libprioq-dev$")
  expect_field(Section "^libdevel$")
  expect_field(Depends "^${runtime_package} \\(= ${version}\\)$")
elseif(PACKAGE STREQUAL "program")
  expect_field(Package "^prioq$")
  expect_field(Section "^utils$")
  expect_field(Depends "(^|, )${runtime_package} \\(= ${version}\\)(,|$)")
  expect_field(Depends "(^|, )libc6 \\(>= [0-9.]+\\)(,|$)")
  if(members MATCHES " (postinst|postrm|preinst|prerm) ")
    message(FATAL_ERROR "${DEB} has maintainer scripts:\n${members}")
  endif()
else()
  message(FATAL_ERROR "unknown PACKAGE '${PACKAGE}'")
endif()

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
expect_files(${ROOT}/usr ${CONTENTS})
set(package_name ${runtime_package})
if(PACKAGE STREQUAL "development")
  set(package_name libprioq-dev)
elseif(PACKAGE STREQUAL "program")
  set(package_name prioq)
endif()
expect_license(${ROOT}/usr/share/doc/${package_name}/copyright)
run_capturing(changelog gzip -dc ${ROOT}/usr/share/doc/${package_name}/changelog.gz)
expect_match("${changelog}" "^prioq \\(${version}\\) " "the Debian changelog")
