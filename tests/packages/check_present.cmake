# Fails unless every file of FILES exists, naming those that do not.
#   cmake -DFILES=<list> -P check_present.cmake
set(missing "")
foreach(file IN LISTS FILES)
  if(NOT EXISTS ${file})
    string(APPEND missing "\n  ${file}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "missing packages (scripts/package.sh makes them):${missing}")
endif()
list(LENGTH FILES count)
message(STATUS "all ${count} packages are there")
