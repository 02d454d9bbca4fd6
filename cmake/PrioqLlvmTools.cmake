# prioq_find_llvm_tool(<variable> <name> [REQUIRED]): finds an LLVM tool by
# its plain name, whichever LLVM release the machine has, with no version
# written here. Debian gives plain names in /usr/bin to some tools only
# (clang, clang++, lld-link, llvm-lib, ...: the packages clang, lld and
# llvm), not to others such as clang-cl; every tool of a release is in that
# release's own bin directory (/usr/lib/llvm-<version>/bin), which is where
# the plain clang, clang++ or llvm-config lead. Included by the toolchain
# files too, before any project.

function(prioq_find_llvm_tool variable name)
  cmake_parse_arguments(ARG "REQUIRED" "" "" ${ARGN})
  set(release_dirs "")
  foreach(anchor llvm-config clang clang++)
    find_program(anchor_path NAMES ${anchor} NO_CACHE)
    if(anchor_path)
      file(REAL_PATH "${anchor_path}" anchor_path)
      get_filename_component(directory "${anchor_path}" DIRECTORY)
      list(APPEND release_dirs "${directory}")
    endif()
    unset(anchor_path)
  endforeach()
  if(ARG_REQUIRED)
    set(required REQUIRED)
  endif()
  find_program(${variable} NAMES ${name} HINTS ${release_dirs} ${required})
endfunction()
