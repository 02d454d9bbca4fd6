# Cross-compiling for 64-bit Windows with MinGW-w64 g++, for the SDK
# prioq-VERSION-windows-x64-gnu.zip: the 32-bit set-up, for x86_64.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686.cmake)
