# 32-bit Windows with MinGW-w64 (GNU C++ ABI). The -posix compiler variant
# has std::thread and std::mutex; the runtime is linked statically, so the
# DLL and the programs need only system DLLs. windows-gnu-x64.cmake sets the
# processor and triplet first to use the same set-up for 64-bit Windows.

set(CMAKE_SYSTEM_NAME Windows)
if(NOT DEFINED PRIOQ_MINGW_TRIPLET)
  set(CMAKE_SYSTEM_PROCESSOR x86)
  set(PRIOQ_MINGW_TRIPLET i686-w64-mingw32)
endif()
set(CMAKE_C_COMPILER ${PRIOQ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PRIOQ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PRIOQ_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PRIOQ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

include(${CMAKE_CURRENT_LIST_DIR}/wine-emulator.cmake)
