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

# prioq_import_library(<target> <def file>): an interface target that links
# the import library for the functions the .def file lists, made with
# llvm-dlltool for the target's machine. The library and the test hosts each
# have a list of their own. A list carries the __stdcall decorations of x86;
# x64 has one calling convention and no decorations, so its copy of the list
# drops them.
include(PrioqLlvmTools)
prioq_find_llvm_tool(PRIOQ_LLVM_DLLTOOL llvm-dlltool REQUIRED)
function(prioq_import_library target def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(machine i386:x86-64)
    file(READ ${def} list)
    string(REGEX REPLACE "@[0-9]+" "" list "${list}")
    get_filename_component(name ${def} NAME_WE)
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}-x64.def)
    file(CONFIGURE OUTPUT ${def} CONTENT "${list}" @ONLY)
  else()
    set(machine i386)
  endif()
  set(lib ${CMAKE_CURRENT_BINARY_DIR}/${target}.lib)
  add_custom_command(
    OUTPUT ${lib}
    COMMAND ${PRIOQ_LLVM_DLLTOOL} -m ${machine} -k -d ${def} -l ${lib}
    DEPENDS ${def}
    COMMENT "Making the import library ${target}.lib")
  add_custom_target(${target}_lib DEPENDS ${lib})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_lib)
  target_link_libraries(${target} INTERFACE ${lib})
endfunction()

# prioq_freestanding_program(<target> <entry> <imports>): links a console
# program of the same kind, which starts at <entry> and may call only the
# functions of the import library target <imports>.
function(prioq_freestanding_program target entry imports)
  target_link_options(${target} PRIVATE
    /nodefaultlib /entry:${entry} /subsystem:console /dynamicbase /nxcompat /manifest:no)
  # SafeSEH exists on x86 only; x64 images carry their unwind tables.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(${target} PRIVATE /highentropyva)
  else()
    target_link_options(${target} PRIVATE /safeseh)
  endif()
  target_link_libraries(${target} PRIVATE ${imports})
endfunction()
