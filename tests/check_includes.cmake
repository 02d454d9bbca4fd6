# Checks the include rule: a project header is written as it is found, by
# each folder, from one place.
#  * Library code (library/, queue/, platform/) includes from the repository
#    root, each part only what is beneath it; prioq.h as a host writes it.
#  * The program (tools/) and the benchmarks (bench/) are hosts: the
#    interface's headers and their own, from the repository root.
#  * The interface's headers include each other as a host writes them, and
#    those in interface/prioq_internal/ their neighbours by their own names.
#  * Tests include from tests/, and the interface's headers as a host does;
#    so may the unit tests beside the library code (x_test.cc), for the test
#    support in tests/support/.
# Only quoted includes are checked; <...> names a system or installed header.
#
#   cmake -DSOURCE_DIR=<repository root> -P check_includes.cmake

cmake_minimum_required(VERSION 3.25)

set(root ${SOURCE_DIR})
file(GLOB_RECURSE interface_headers RELATIVE ${root}/interface
     ${root}/interface/*.h ${root}/interface/*.hpp)

# folder | the folders (comma-separated), from the repository root, whose
# headers its includes may name
set(rules
  "interface|"
  "platform|platform"
  "queue|platform,queue"
  "library|platform,queue,library"
  "tools|tools"
  "bench|bench"
  "tests|")

set(faults "")
foreach(rule IN LISTS rules)
  string(REGEX REPLACE "\\|.*" "" folder "${rule}")
  string(REGEX REPLACE "^[^|]*\\|" "" allowed "${rule}")
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB_RECURSE sources RELATIVE ${root}
       ${root}/${folder}/*.h ${root}/${folder}/*.hpp ${root}/${folder}/*.cc)
  foreach(source IN LISTS sources)
    file(STRINGS ${root}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(header IN_LIST interface_headers)
        continue()
      endif()
      get_filename_component(beside "${source}" DIRECTORY)
      if(folder STREQUAL "interface" AND NOT header MATCHES "\\.\\." AND
         EXISTS ${root}/${beside}/${header})
        continue()
      endif()
      if(folder STREQUAL "tests")
        if(EXISTS ${root}/tests/${header})
          continue()
        endif()
        string(APPEND faults "${source}: \"${header}\" is not a path from tests/\n")
        continue()
      endif()
      if(source MATCHES "_test\\.cc$" AND header MATCHES "^support/"
         AND EXISTS ${root}/tests/${header})
        continue()
      endif()
      string(REGEX MATCH "^[^/]*" top "${header}")
      if(top IN_LIST allowed AND EXISTS ${root}/${header})
        continue()
      endif()
      string(APPEND faults
             "${source}: \"${header}\" is not a header of [${allowed}] written from the "
             "repository root, nor one of interface/\n")
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that break the rule:\n${faults}")
endif()
message(STATUS "every include follows the rule")
