# A build with no C or C++ runtime: MSVC-ABI Windows, where neither MSVC's
# headers nor its libraries are at hand. No exceptions, no RTTI, no stack
# cookies (they need the runtime), no default libraries named in objects.

add_compile_definitions(PRIOQ_FREESTANDING)
add_compile_options(/GS- /GR- /EHs-c- /Zl /X /clang:-ffreestanding)

# prioq_kernel32_imports: the import library for the kernel32 functions that
# platform/kernel32.def lists, made with llvm-dlltool.
find_program(PRIOQ_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(PRIOQ_KERNEL32_LIB ${PROJECT_BINARY_DIR}/kernel32.lib)
add_custom_command(
  OUTPUT ${PRIOQ_KERNEL32_LIB}
  COMMAND ${PRIOQ_LLVM_DLLTOOL} -m i386 -k -d ${PROJECT_SOURCE_DIR}/platform/kernel32.def
          -l ${PRIOQ_KERNEL32_LIB}
  DEPENDS ${PROJECT_SOURCE_DIR}/platform/kernel32.def
  COMMENT "Making the kernel32 import library")
add_custom_target(prioq_kernel32_lib DEPENDS ${PRIOQ_KERNEL32_LIB})
add_library(prioq_kernel32_imports INTERFACE)
add_dependencies(prioq_kernel32_imports prioq_kernel32_lib)
target_link_libraries(prioq_kernel32_imports INTERFACE ${PRIOQ_KERNEL32_LIB})

# prioq_freestanding_program(<target> <entry>): links a console program of
# the same kind, which starts at <entry> and may call only kernel32.
function(prioq_freestanding_program target entry)
  target_link_options(${target} PRIVATE
    /nodefaultlib /entry:${entry} /subsystem:console /safeseh /dynamicbase /nxcompat /manifest:no)
  target_link_libraries(${target} PRIVATE prioq_kernel32_imports)
endfunction()
