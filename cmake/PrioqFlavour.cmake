# What the packages, the version resource and the CMake package say about
# this build: the copyright (from LICENSE, its one source) and, on Windows,
# which SDK this is.
#
#   PRIOQ_COPYRIGHT       "Copyright (c) <year> the prioq developers"
#   PRIOQ_LICENSE         the license's SPDX name
# On Windows also:
#   PRIOQ_WINDOWS_ABI     msvc or gnu: the C++ ABI of the DLL and its hosts
#   PRIOQ_WINDOWS_ARCH    x86 or x64
#   PRIOQ_SDK_NAME        prioq-<version>-windows-<arch>-<abi>, the zip's name
#   PRIOQ_ABI_TITLE       how people name the ABI, for messages and the DLL
#   PRIOQ_OTHER_ABI_TITLE the same for the other ABI
# and everywhere:
#   PRIOQ_POINTER_BITS    32 or 64, the architecture's pointers

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE PRIOQ_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
set(PRIOQ_LICENSE MIT)

math(EXPR PRIOQ_POINTER_BITS "${CMAKE_SIZEOF_VOID_P} * 8")

if(WIN32)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
    set(PRIOQ_WINDOWS_ABI msvc)
    set(other_abi gnu)
    set(PRIOQ_ABI_TITLE "MSVC C++ ABI")
    set(PRIOQ_OTHER_ABI_TITLE "GNU C++ ABI (MinGW)")
  else()
    set(PRIOQ_WINDOWS_ABI gnu)
    set(other_abi msvc)
    set(PRIOQ_ABI_TITLE "GNU C++ ABI (MinGW)")
    set(PRIOQ_OTHER_ABI_TITLE "MSVC C++ ABI")
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(PRIOQ_WINDOWS_ARCH x64)
  else()
    set(PRIOQ_WINDOWS_ARCH x86)
  endif()
  set(sdk_prefix ${PROJECT_NAME}-${PROJECT_VERSION}-windows-${PRIOQ_WINDOWS_ARCH})
  set(PRIOQ_SDK_NAME ${sdk_prefix}-${PRIOQ_WINDOWS_ABI})
  unset(sdk_prefix)
  unset(other_abi)
endif()
