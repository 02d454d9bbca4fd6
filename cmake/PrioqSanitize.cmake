# PRIOQ_SANITIZE: the sanitizers every C++ target of this build is compiled
# and linked with, comma-separated as -fsanitize= takes them (the asan preset:
# address,undefined; tsan: thread), none when empty. Any that stops on a
# finding stops the program (no recovery), and frames keep their pointers
# for the reports. With PRIOQ_BUILD_FUZZERS the code is also instrumented
# for libFuzzer (fuzzer-no-link); the fuzz target links the fuzzer itself.
#
# It sets PRIOQ_SANITIZE_FLAGS, the same flags as a list, for what builds
# against the library outside this build (the consumer projects, the docs'
# snippets), which needs the sanitizers' runtimes too.

set(PRIOQ_SANITIZE "" CACHE STRING
  "Sanitizers to build with, comma-separated as -fsanitize= takes them (address,undefined)")

set(PRIOQ_SANITIZE_FLAGS "")
set(instrumentation "${PRIOQ_SANITIZE}")
if(PRIOQ_BUILD_FUZZERS)
  if(instrumentation)
    string(APPEND instrumentation ",")
  endif()
  string(APPEND instrumentation "fuzzer-no-link")
endif()
if(instrumentation)
  if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    message(FATAL_ERROR "PRIOQ_SANITIZE and PRIOQ_BUILD_FUZZERS are for GCC and clang builds")
  endif()
  set(PRIOQ_SANITIZE_FLAGS -fsanitize=${instrumentation} -fno-omit-frame-pointer)
  if(PRIOQ_SANITIZE)
    list(APPEND PRIOQ_SANITIZE_FLAGS -fno-sanitize-recover=all)
  endif()
  # C++ only, as the C compiler may be another one (the fuzz preset's C
  # compiler is not clang); a C program that links the library links as
  # C++ (tests/c_host).
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${PRIOQ_SANITIZE_FLAGS}>")
  add_link_options("$<$<LINK_LANGUAGE:CXX>:${PRIOQ_SANITIZE_FLAGS}>")
endif()
unset(instrumentation)
