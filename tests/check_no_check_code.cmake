# Checks that the library holds none of the queue's structural checks: no
# function that the check files (queue/*_check.cc, queue_invariants.cc)
# define, read from their own objects, is in the library's symbol table.
# Only the functions each defines for itself are compared (nm's T); inline
# ones from headers are everyone's.
#
#   cmake -DNM=... -DLIBRARY=<libprioq.so> -DOBJECTS=<check objects> -P check_no_check_code.cmake

cmake_minimum_required(VERSION 3.25)

# The strong text symbols of `file` (mangled) into `out`.
function(defined_functions file out)
  execute_process(COMMAND ${NM} --defined-only ${file}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm could not read ${file}:\n${errors}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ [Tt] [^\n]+" lines "${output}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-f]+ [Tt] " "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

set(checks "")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE output)
  string(REGEX MATCHALL "[0-9a-f]+ T [^\n]+" lines "${output}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${line}")
    list(APPEND checks "${name}")
  endforeach()
endforeach()
if(NOT checks)
  message(FATAL_ERROR "no functions found in the check objects: ${OBJECTS}")
endif()

defined_functions(${LIBRARY} in_library)
set(found "")
foreach(name IN LISTS checks)
  if(name IN_LIST in_library)
    list(APPEND found "${name}")
  endif()
endforeach()
list(JOIN checks "\n  " checks)
message(STATUS "the check functions, none of which the library may hold:\n  ${checks}")
if(found)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "${LIBRARY} holds check code:\n  ${found}")
endif()
