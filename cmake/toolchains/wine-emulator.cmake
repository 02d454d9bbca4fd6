# Included by the Windows toolchains: run the programs they build, tests
# included, under Wine when it is installed, through wine-run.sh, which
# chooses the loader and the prefix for the program's architecture and sets
# up the rest.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(PRIOQ_WINE wine)
  if(PRIOQ_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
  endif()
endif()
