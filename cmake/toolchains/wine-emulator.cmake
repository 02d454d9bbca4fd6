# Included by the Windows toolchains: run the programs they build, tests
# included, under Wine when it is installed.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(PRIOQ_WINE wine)
  if(PRIOQ_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PRIOQ_WINE})
  endif()
endif()
