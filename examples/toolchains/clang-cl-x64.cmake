# The clang-cl set-up for 64-bit Windows, for the SDK
# prioq-VERSION-windows-x64-msvc.zip.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CLANG_CL_TARGET x86_64-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl-x86.cmake)
