# 64-bit Windows in the MSVC C++ ABI (clang, lld-link, no runtime): the
# 32-bit set-up, for x86_64.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(PRIOQ_MSVC_TARGET x86_64-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/windows-msvc.cmake)
