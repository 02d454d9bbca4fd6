# Included by the Windows toolchains: run the programs they build, tests
# included, under Wine when it is installed. 64-bit programs need Wine's
# 64-bit loader (Debian keeps it out of PATH, in /usr/lib/wine) and a 64-bit
# prefix, which the test presets name.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
    find_program(PRIOQ_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib/wine64 NO_CMAKE_FIND_ROOT_PATH)
  else()
    find_program(PRIOQ_WINE wine)
  endif()
  if(PRIOQ_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PRIOQ_WINE})
  endif()
endif()
