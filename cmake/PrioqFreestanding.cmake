# A build with no C or C++ runtime: MSVC-ABI Windows, where neither MSVC's
# headers nor its libraries are at hand. No exceptions, no RTTI, no stack
# cookies (they need the runtime), no default libraries named in objects.

add_compile_definitions(PRIOQ_FREESTANDING)
add_compile_options(/GS- /GR- /EHs-c- /Zl /X /clang:-ffreestanding)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  # x64 Windows unwinds every frame through the image's tables (.pdata and
  # .xdata): exception dispatch, stack walks and crash dumps need them even
  # where no exception is ever raised. -ffreestanding turns them off; back on.
  add_compile_options(/clang:-fasynchronous-unwind-tables)
endif()

# prioq_kernel32_imports: the import library for the kernel32 functions that
# platform/kernel32.def lists, made with llvm-dlltool for the target's
# machine. The list carries the __stdcall decorations of x86; x64 has one
# calling convention and no decorations, so its copy of the list drops them.
find_program(PRIOQ_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(PRIOQ_KERNEL32_DEF ${PROJECT_SOURCE_DIR}/platform/kernel32.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PRIOQ_KERNEL32_DEF})
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(PRIOQ_DLLTOOL_MACHINE i386:x86-64)
  file(READ ${PRIOQ_KERNEL32_DEF} kernel32_def)
  string(REGEX REPLACE "@[0-9]+" "" kernel32_def "${kernel32_def}")
  set(PRIOQ_KERNEL32_DEF ${PROJECT_BINARY_DIR}/kernel32-x64.def)
  file(CONFIGURE OUTPUT ${PRIOQ_KERNEL32_DEF} CONTENT "${kernel32_def}" @ONLY)
else()
  set(PRIOQ_DLLTOOL_MACHINE i386)
endif()
set(PRIOQ_KERNEL32_LIB ${PROJECT_BINARY_DIR}/kernel32.lib)
add_custom_command(
  OUTPUT ${PRIOQ_KERNEL32_LIB}
  COMMAND ${PRIOQ_LLVM_DLLTOOL} -m ${PRIOQ_DLLTOOL_MACHINE} -k -d ${PRIOQ_KERNEL32_DEF}
          -l ${PRIOQ_KERNEL32_LIB}
  DEPENDS ${PRIOQ_KERNEL32_DEF}
  COMMENT "Making the kernel32 import library")
add_custom_target(prioq_kernel32_lib DEPENDS ${PRIOQ_KERNEL32_LIB})
add_library(prioq_kernel32_imports INTERFACE)
add_dependencies(prioq_kernel32_imports prioq_kernel32_lib)
target_link_libraries(prioq_kernel32_imports INTERFACE ${PRIOQ_KERNEL32_LIB})

# prioq_freestanding_program(<target> <entry>): links a console program of
# the same kind, which starts at <entry> and may call only kernel32.
function(prioq_freestanding_program target entry)
  target_link_options(${target} PRIVATE
    /nodefaultlib /entry:${entry} /subsystem:console /dynamicbase /nxcompat /manifest:no)
  # SafeSEH exists on x86 only; x64 images carry their unwind tables.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(${target} PRIVATE /highentropyva)
  else()
    target_link_options(${target} PRIVATE /safeseh)
  endif()
  target_link_libraries(${target} PRIVATE prioq_kernel32_imports)
endfunction()
