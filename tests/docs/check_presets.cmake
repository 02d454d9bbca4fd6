# Checks the README's table of presets ("| Preset | What it is |", under
# "Building and testing") against CMakePresets.json, the presets' one list:
# every preset the file offers (the hidden ones aside) has a row, named in
# its first column as `name` (a row may name several), and every name there
# is a preset of the file.
#
#   cmake -DSOURCE_DIR=<repository root> -P check_presets.cmake

cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/PrioqPresets.cmake)

prioq_presets(presets configurePresets)

file(STRINGS ${SOURCE_DIR}/README.md lines ENCODING UTF-8)
set(in_table FALSE)
set(documented "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\| Preset \\| What it is \\|")
    set(in_table TRUE)
    continue()
  endif()
  if(NOT in_table)
    continue()
  endif()
  if(NOT line MATCHES "^\\|")
    break()
  endif()
  if(line MATCHES "^\\|[-|]+$")
    continue()
  endif()
  string(REGEX MATCH "^\\|[^|]*" first "${line}")
  string(REGEX MATCHALL "`[^`]+`" names "${first}")
  foreach(name IN LISTS names)
    string(REPLACE "`" "" name "${name}")
    list(APPEND documented ${name})
  endforeach()
endforeach()
if(NOT documented)
  message(FATAL_ERROR "README.md has no table headed | Preset | What it is |")
endif()

set(faults "")
foreach(preset IN LISTS presets)
  if(NOT preset IN_LIST documented)
    string(APPEND faults "\n  ${preset}: a preset of CMakePresets.json the README's table lacks")
  endif()
endforeach()
foreach(name IN LISTS documented)
  if(NOT name IN_LIST presets)
    string(APPEND faults "\n  ${name}: in the README's table, but no preset of CMakePresets.json")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "the README's presets and CMakePresets.json disagree:${faults}")
endif()
list(LENGTH presets count)
message(STATUS "the README's table names the ${count} presets of CMakePresets.json")
