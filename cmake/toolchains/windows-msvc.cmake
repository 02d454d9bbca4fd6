# 32-bit Windows in the MSVC C++ ABI, built here with clang-cl and lld-link
# without any MSVC headers or libraries: the library is freestanding (no C
# or C++ runtime) and imports only kernel32, through an import library made
# from platform/kernel32.def. windows-msvc-x64.cmake sets the processor and
# target first to use the same set-up for 64-bit Windows.

set(CMAKE_SYSTEM_NAME Windows)
if(NOT DEFINED PRIOQ_MSVC_TARGET)
  set(CMAKE_SYSTEM_PROCESSOR X86)
  set(PRIOQ_MSVC_TARGET i686-pc-windows-msvc)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../PrioqLlvmTools.cmake)
prioq_find_llvm_tool(PRIOQ_CLANG_CL clang-cl REQUIRED)
prioq_find_llvm_tool(PRIOQ_LLD_LINK lld-link REQUIRED)
prioq_find_llvm_tool(PRIOQ_LLVM_LIB llvm-lib REQUIRED)
prioq_find_llvm_tool(PRIOQ_LLVM_RC llvm-rc)
prioq_find_llvm_tool(PRIOQ_LLVM_MT llvm-mt)
prioq_find_llvm_tool(PRIOQ_LLVM_DLLTOOL llvm-dlltool REQUIRED)

set(CMAKE_C_COMPILER ${PRIOQ_CLANG_CL})
set(CMAKE_CXX_COMPILER ${PRIOQ_CLANG_CL})
set(CMAKE_C_COMPILER_TARGET ${PRIOQ_MSVC_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${PRIOQ_MSVC_TARGET})
set(CMAKE_LINKER ${PRIOQ_LLD_LINK})
set(CMAKE_AR ${PRIOQ_LLVM_LIB})
if(PRIOQ_LLVM_RC)
  set(CMAKE_RC_COMPILER ${PRIOQ_LLVM_RC})
endif()
if(PRIOQ_LLVM_MT)
  set(CMAKE_MT ${PRIOQ_LLVM_MT})
endif()

# No runtime, no default libraries: nothing of MSVC's is at hand.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(PRIOQ_FREESTANDING ON CACHE BOOL "" FORCE)

include(${CMAKE_CURRENT_LIST_DIR}/wine-emulator.cmake)
