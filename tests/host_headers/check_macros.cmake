# Checks that the public headers leave a host no macro of theirs beyond the
# documented ones (README, "Using it from a host"): each header of
# interface/ is preprocessed alone and every PRIOQ_ macro still defined
# after it is listed; one not named below, say a helper the header forgot to
# undefine, is a fault. prioq.h is also read as C and as C++98, where it
# takes other paths.
#
#   cmake -DCXX=... -DCC=... -DINCLUDE_DIR=<interface/> -DWORK_DIR=...
#         -P check_macros.cmake

cmake_minimum_required(VERSION 3.25)

# What prioq.h defines for hosts: its include guard; the pieces its status
# codes expand to (E_QUEUE_FULL is PRIOQ_MAKE_ITF_ERROR(700u), and so on),
# needed wherever a host writes one; the linkage and calling convention of
# the two functions, PRIOQ_API and PRIOQ_CALL; and in C the pieces the
# CQueue_ call macros expand to. Every other header adds its include guard
# alone.
set(documented
  PRIOQ_INTERFACE_PRIOQ_H_
  PRIOQ_CAST PRIOQ_UINT32 PRIOQ_HRESULT PRIOQ_MAKE_ITF_ERROR
  PRIOQ_API PRIOQ_CALL
  PRIOQ_METHOD PRIOQ_THIS PRIOQ_SELF)
set(guard "^PRIOQ_INTERFACE_[A-Z_]+_HPP_$")

file(MAKE_DIRECTORY ${WORK_DIR})
file(GLOB headers RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/*.h ${INCLUDE_DIR}/*.hpp)
if(NOT headers)
  message(FATAL_ERROR "no headers in ${INCLUDE_DIR}")
endif()

set(faults "")
set(report "")
# Preprocesses `header` with `compiler` and `flags` (a list), the macros
# left listed; appends a fault for each undocumented one.
function(check_header header language compiler flags)
  string(MAKE_C_IDENTIFIER "${header}_${language}" stem)
  if(language STREQUAL "C")
    set(source ${WORK_DIR}/${stem}.c)
  else()
    set(source ${WORK_DIR}/${stem}.cc)
  endif()
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${compiler} ${flags} -E -dM -I${INCLUDE_DIR} ${source}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${header} does not preprocess as ${language}:\n${errors}")
  endif()
  string(REGEX MATCHALL "#define PRIOQ_[A-Za-z0-9_]+" defines "${output}")
  set(left "")
  foreach(define IN LISTS defines)
    string(REPLACE "#define " "" name "${define}")
    list(APPEND left ${name})
    if(NOT name IN_LIST documented AND NOT name MATCHES "${guard}")
      string(APPEND faults "${header} (${language}) leaves ${name} defined\n")
    endif()
  endforeach()
  list(SORT left)
  list(JOIN left " " left)
  string(APPEND report "\n${header} (${language}): ${left}")
  set(faults "${faults}" PARENT_SCOPE)
  set(report "${report}" PARENT_SCOPE)
endfunction()

foreach(header IN LISTS headers)
  check_header(${header} "C++17" ${CXX} "-std=c++17")
endforeach()
check_header(prioq.h "C++98" ${CXX} "-std=c++98")
check_header(prioq.h "C" ${CC} "-std=c99")

message(STATUS "PRIOQ_ macros each header leaves defined:${report}")
if(faults)
  message(FATAL_ERROR "macros left in a host:\n${faults}")
endif()
