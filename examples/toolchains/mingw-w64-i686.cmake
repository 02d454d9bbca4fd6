# Cross-compiling for 32-bit Windows with MinGW-w64 g++ (GNU C++ ABI), for
# the SDK prioq-VERSION-windows-x86-gnu.zip:
#   cmake -S HOST -B build -DCMAKE_TOOLCHAIN_FILE=.../mingw-w64-i686.cmake \
#         -Dprioq_DIR=<SDK>/lib/cmake/prioq
# mingw-w64-x86_64.cmake sets the triplet first for 64-bit Windows.

set(CMAKE_SYSTEM_NAME Windows)
if(NOT DEFINED MINGW_TRIPLET)
  set(CMAKE_SYSTEM_PROCESSOR x86)
  set(MINGW_TRIPLET i686-w64-mingw32)
endif()
# The -posix variant has std::thread and std::mutex, which prioq.hpp uses.
find_program(CMAKE_C_COMPILER NAMES ${MINGW_TRIPLET}-gcc-posix ${MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLET}-g++-posix ${MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLET}-windres)

# The usual confinement of searches to the target's own root. It re-roots
# CMAKE_PREFIX_PATH too, so the prioq SDK is named by prioq_DIR.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC runtimes linked in, so that the program needs no DLL but prioq.dll
# and the system's. CMake links prioq by its import library's path, which
# -static leaves alone.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Run the programs built here (tests, try_run) under Wine when it is there.
find_program(WINE_PROGRAM wine)
if(WINE_PROGRAM AND NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
endif()
