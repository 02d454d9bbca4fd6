# prioq_set_warnings(<target>): the project's warning set, as errors when
# PRIOQ_WARNINGS_AS_ERRORS is on (every preset turns it on), and with
# PRIOQ_THREAD_SAFETY_ANALYSIS clang's check of the lock annotations
# (platform/thread_annotations.h), its findings always errors.
if(PRIOQ_THREAD_SAFETY_ANALYSIS AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "PRIOQ_THREAD_SAFETY_ANALYSIS needs clang, not ${CMAKE_CXX_COMPILER_ID}")
endif()

function(prioq_set_warnings target)
  if(PRIOQ_THREAD_SAFETY_ANALYSIS)
    target_compile_options(${target} PRIVATE -Wthread-safety -Werror=thread-safety)
  endif()
  set(clang_and_gcc_warnings
    -Wconversion -Wsign-conversion -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    # cl-style driver: /W4 is -Wall -Wextra (its -Wall is -Weverything).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${target} PRIVATE /W4 ${clang_and_gcc_warnings})
    else()
      target_compile_options(${target} PRIVATE /W4)
    endif()
    if(PRIOQ_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
    return()
  endif()
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic ${clang_and_gcc_warnings})
  if(PRIOQ_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
