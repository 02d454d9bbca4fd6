# Checks that each of prioq.hpp's parts brings in only what its concern
# needs: a host that includes the status names gets no threads and no
# loader. Each header is preprocessed alone and the files it pulls in are
# read from the line markers; a thread or platform header that prioq.h alone
# does not bring (on Windows prioq.h includes <windows.h> itself) is a
# fault. Prints each header's preprocessed line count.
#
#   cmake -DCOMPILER=... [-DFLAGS=<list>] -DINCLUDE_DIR=<interface/> -DWORK_DIR=...
#         -P check_host_headers.cmake

cmake_minimum_required(VERSION 3.25)

# header | the files it must not pull in (a regular expression of their names)
set(threads "thread|mutex|condition_variable")
set(loader "dlfcn\\.h|windows\\.h")
set(rules
  "prioq_status.hpp|${threads}|${loader}"
  "prioq_result.hpp|${threads}|${loader}"
  "prioq_queue.hpp|${threads}|${loader}"
  "prioq_loader.hpp|${threads}"
  "prioq_internal/deadline.hpp|thread|${loader}"
  "prioq_internal/sleepers.hpp|thread|${loader}"
  "prioq_waiting.hpp|thread|${loader}"
  "prioq.hpp|thread")

file(MAKE_DIRECTORY ${WORK_DIR})

# The files `header` pulls in, one a list element, into `out`; its
# preprocessed line count into `lines`.
function(included_files header out lines)
  string(MAKE_C_IDENTIFIER ${header} stem)
  set(source ${WORK_DIR}/${stem}.cc)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++17 ${FLAGS} -E -I${INCLUDE_DIR} ${source}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${header} does not preprocess on its own:\n${errors}")
  endif()
  string(REGEX MATCHALL "\n" newlines "${output}")
  list(LENGTH newlines count)
  string(REGEX MATCHALL "\n#[a-z]* [0-9]+ \"[^\"]*\"" markers "\n${output}")
  set(files "")
  foreach(marker IN LISTS markers)
    string(REGEX REPLACE ".*\"([^\"]*)\"" "\\1" file "${marker}")
    string(REPLACE "\\\\" "/" file "${file}")
    get_filename_component(name "${file}" NAME)
    list(APPEND files "${name}")
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(${out} "${files}" PARENT_SCOPE)
  set(${lines} ${count} PARENT_SCOPE)
endfunction()

included_files(prioq.h contract contract_lines)
set(report "prioq.h: ${contract_lines} lines")
set(faults "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" fields "${rule}")
  list(POP_FRONT fields header)
  list(JOIN fields "|" forbidden)
  included_files(${header} files lines)
  string(APPEND report "\n${header}: ${lines} lines")
  foreach(name IN LISTS files)
    if(name MATCHES "^(${forbidden})$" AND NOT name IN_LIST contract)
      string(APPEND faults "${header} pulls in ${name}\n")
    endif()
  endforeach()
endforeach()
message(STATUS "preprocessed alone:\n${report}")
if(faults)
  message(FATAL_ERROR "headers that bring in more than their concern needs:\n${faults}")
endif()
