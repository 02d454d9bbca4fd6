# Helpers of the package tests, included by their scripts.

include(${CMAKE_CURRENT_LIST_DIR}/../support/script_commands.cmake)

# Where a package has its documentation, relative to its prefix, and the
# license's name there: share/doc/prioq/LICENSE in the archives; a Debian
# package has them in its own directory, the license as its copyright file.
if(NOT DEFINED DOCDIR)
  set(DOCDIR share/doc/prioq)
endif()
if(NOT DEFINED LICENSE_NAME)
  set(LICENSE_NAME LICENSE)
endif()

# expect_files(<directory> <list files>): the files and links under the
# directory are exactly those the lists (files separated by commas) name
# together, one path a line,
# where @VERSION@, @VERSION_MAJOR@, @LIBDIR@ and @DOCDIR@ stand for the values
# of the variables VERSION, VERSION_MAJOR, LIBDIR and DOCDIR.
function(expect_files directory list_files)
  string(REPLACE "," ";" list_files "${list_files}")
  set(expected "")
  foreach(list_file IN LISTS list_files)
    file(READ ${list_file} listed)
    string(CONFIGURE "${listed}" listed @ONLY)
    string(REGEX REPLACE "\n$" "" listed "${listed}")
    string(REPLACE "\n" ";" listed "${listed}")
    list(APPEND expected ${listed})
  endforeach()
  list(SORT expected)
  file(GLOB_RECURSE actual LIST_DIRECTORIES false RELATIVE ${directory} ${directory}/*)
  list(SORT actual)
  if(NOT actual STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${actual})
    set(extra ${actual})
    list(REMOVE_ITEM extra ${expected})
    message(FATAL_ERROR "${directory} does not hold what ${list_files} list:\n"
                        "  missing: ${missing}\n  not listed: ${extra}")
  endif()
  list(JOIN actual "\n  " shown)
  message(STATUS "contents:\n  ${shown}")
endfunction()

# expect_license(<file>): the file holds the text of the project's LICENSE,
# line by line (the Debian copyright file indents it and marks blank lines).
function(expect_license file)
  file(STRINGS ${SOURCE_DIR}/LICENSE license_lines)
  file(READ ${file} text)
  foreach(line IN LISTS license_lines)
    string(FIND "${text}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${file} lacks this line of LICENSE: ${line}")
    endif()
  endforeach()
endfunction()

# expect_changelog(<file>): the changelog has an entry for this version.
function(expect_changelog file)
  file(STRINGS ${file} entry REGEX "^## ${VERSION}( |$)")
  if(NOT entry)
    message(FATAL_ERROR "${file} has no entry for ${VERSION}")
  endif()
endfunction()

# expect_match(<text> <regular expression> <what>)
function(expect_match text regex what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: expected a match of '${regex}' in:\n${text}")
  endif()
endfunction()

# windows_path(<variable> <path>): the path as a Windows program under Wine
# sees it, through the Z: drive that maps the root.
function(windows_path variable path)
  string(REPLACE "/" "\\" path "${path}")
  set(${variable} "Z:${path}" PARENT_SCOPE)
endfunction()

# regex_escape(<variable> <text>): the text as a regular expression that
# matches it literally.
function(regex_escape variable text)
  string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# expect_linux_library(<prefix>): the library under <prefix>/LIBDIR, with
# its SONAME and both links, and the documentation with the license and the
# changelog's entry.
function(expect_linux_library prefix)
  set(library ${prefix}/${LIBDIR}/libprioq.so)
  file(READ_SYMLINK ${library} development_link)
  file(READ_SYMLINK ${library}.${VERSION_MAJOR} soname_link)
  if(NOT development_link STREQUAL "libprioq.so.${VERSION_MAJOR}" OR
     NOT soname_link STREQUAL "libprioq.so.${VERSION}")
    message(FATAL_ERROR "libprioq.so -> ${development_link}, "
                        "libprioq.so.${VERSION_MAJOR} -> ${soname_link}")
  endif()
  run_capturing(headers objdump -p ${library}.${VERSION})
  expect_match("${headers}" "SONAME +libprioq\\.so\\.${VERSION_MAJOR}\n" "the library's SONAME")
  expect_license(${prefix}/${DOCDIR}/${LICENSE_NAME})
  expect_changelog(${prefix}/${DOCDIR}/CHANGELOG.md)
endfunction()

# expect_pkg_config_version(<pkgconfig directory>): pkg-config, looking only
# there, finds prioq at this version.
function(expect_pkg_config_version directory)
  set(ENV{PKG_CONFIG_LIBDIR} ${directory})
  set(ENV{PKG_CONFIG_PATH} "")
  run_capturing(version pkg-config --modversion prioq)
  string(STRIP "${version}" version)
  if(NOT version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config says version ${version}, not ${VERSION}")
  endif()
endfunction()
