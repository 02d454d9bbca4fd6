# Cross-compiling a host in the MSVC ABI with clang-cl and lld-link where
# no MSVC or Windows SDK is installed, for the SDK
# prioq-VERSION-windows-x86-msvc.zip; msvc_freestanding_host builds with it.
# With MSVC itself, use its developer prompt instead of a toolchain file.
#   cmake -S HOST -B build -DCMAKE_TOOLCHAIN_FILE=.../clang-cl-x86.cmake \
#         -Dprioq_DIR=<SDK>/lib/cmake/prioq
# clang-cl-x64.cmake sets the target first for 64-bit Windows.

set(CMAKE_SYSTEM_NAME Windows)
if(NOT DEFINED CLANG_CL_TARGET)
  set(CMAKE_SYSTEM_PROCESSOR X86)
  set(CLANG_CL_TARGET i686-pc-windows-msvc)
endif()

find_program(CLANG_CL NAMES clang-cl clang-cl-14 REQUIRED)
find_program(LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(LLVM_LIB NAMES llvm-lib llvm-lib-14 REQUIRED)
find_program(LLVM_RC NAMES llvm-rc llvm-rc-14)
find_program(LLVM_MT NAMES llvm-mt llvm-mt-14)

set(CMAKE_C_COMPILER ${CLANG_CL})
set(CMAKE_CXX_COMPILER ${CLANG_CL})
set(CMAKE_C_COMPILER_TARGET ${CLANG_CL_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${CLANG_CL_TARGET})
set(CMAKE_LINKER ${LLD_LINK})
set(CMAKE_AR ${LLVM_LIB})
if(LLVM_RC)
  set(CMAKE_RC_COMPILER ${LLVM_RC})
endif()
if(LLVM_MT)
  set(CMAKE_MT ${LLVM_MT})
endif()

# Without the Windows SDK there are no libraries to link test programs with:
# CMake checks the compilers by building a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)

find_program(WINE_PROGRAM wine)
if(WINE_PROGRAM AND NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
endif()
