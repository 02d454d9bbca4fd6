# 64-bit Windows with MinGW-w64 (GNU C++ ABI): the 32-bit set-up, for
# x86_64.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(PRIOQ_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/windows-gnu.cmake)
