# The Markdown files a package ships, with their links rewritten for where
# the package puts things: the README and the host guide link files by their
# place in the sources (docs/guide.md, interface/prioq.h), and a package has
# the guide beside the README and the headers in include/. A link to what no
# package holds (docs/benchmarks.md, scripts/) keeps its text and loses its
# target. The package tests check that every link of every shipped file
# resolves (tests/docs/check_links.sh).

# prioq_installed_path(<variable> <path in the sources>): where a package
# holds that file, relative to the installation prefix; empty when none does.
function(prioq_installed_path variable source)
  set(installed "")
  if(source MATCHES "^(README\\.md|CHANGELOG\\.md)$")
    set(installed ${PRIOQ_DOC_DIR}/${source})
  elseif(source STREQUAL "docs/guide.md")
    set(installed ${PRIOQ_DOC_DIR}/guide.md)
  elseif(source STREQUAL "LICENSE")
    if(PRIOQ_DEBIAN_PACKAGES)
      set(installed ${PRIOQ_DOC_DIR}/copyright)
    else()
      set(installed ${PRIOQ_DOC_DIR}/LICENSE)
    endif()
  elseif(source MATCHES "^examples(/.*)?$")
    string(REGEX REPLACE "^examples" "${PRIOQ_DOC_DIR}/examples" installed "${source}")
  elseif(source MATCHES "^interface/([^/]+)$")
    set(installed ${CMAKE_INSTALL_INCLUDEDIR}/${CMAKE_MATCH_1})
  endif()
  set(${variable} "${installed}" PARENT_SCOPE)
endfunction()

# prioq_shipped_markdown(<variable> <file in the sources> <installed dir>
#                        [<installed name>]):
# writes the file, its links rewritten for a package that installs it in
# <installed dir> (relative to the prefix), into the build tree, and sets
# <variable> to that copy.
function(prioq_shipped_markdown variable source installed_dir)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  file(READ ${PROJECT_SOURCE_DIR}/${source} text)
  get_filename_component(source_dir ${source} DIRECTORY)
  string(REGEX MATCHALL "\\[[^]\n]*\\]\\([^) \n#][^) \n]*\\)" links "${text}")
  list(REMOVE_DUPLICATES links)
  foreach(link IN LISTS links)
    string(REGEX MATCH "^\\[([^]]*)\\]\\(([^)#]*)(#[^)]*)?\\)$" parts "${link}")
    set(label "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    set(fragment "${CMAKE_MATCH_3}")
    if(target MATCHES "^[a-z]+:")
      continue()  # http:, https:, mailto:
    endif()
    # The target as a path from the top of the sources.
    get_filename_component(from_top "/top/${source_dir}/${target}" ABSOLUTE)
    string(REGEX REPLACE "^/top/?" "" from_top "${from_top}")
    prioq_installed_path(installed "${from_top}")
    if(installed)
      file(RELATIVE_PATH relative /prefix/${installed_dir} /prefix/${installed})
      string(REPLACE "${link}" "[${label}](${relative}${fragment})" text "${text}")
    else()
      string(REPLACE "${link}" "${label}" text "${text}")
    endif()
  endforeach()
  get_filename_component(name ${source} NAME)
  if(ARGC GREATER 3)
    set(name ${ARGV3})
  endif()
  set(output ${PROJECT_BINARY_DIR}/shipped/${installed_dir}/${name})
  file(WRITE ${output} "${text}")
  set(${variable} ${output} PARENT_SCOPE)
endfunction()
