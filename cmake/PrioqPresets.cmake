# prioq_presets(<variable> <kind> [<regex>]): the names of the presets of
# that kind (configurePresets, testPresets, ...) in CMakePresets.json, in the
# file's order, hidden ones left out, only those matching <regex> if given.
# The presets' one list is that file; whatever needs them reads it here.
# Usable from a project and from a script (cmake -P), with SOURCE_DIR or
# PROJECT_SOURCE_DIR the repository root.

function(prioq_presets variable kind)
  if(DEFINED PROJECT_SOURCE_DIR)
    set(root ${PROJECT_SOURCE_DIR})
  else()
    set(root ${SOURCE_DIR})
  endif()
  file(READ ${root}/CMakePresets.json json)
  string(JSON count LENGTH "${json}" ${kind})
  set(names "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON name GET "${json}" ${kind} ${index} name)
      string(JSON hidden ERROR_VARIABLE no_hidden GET "${json}" ${kind} ${index} hidden)
      if(NOT no_hidden AND hidden)
        continue()
      endif()
      if(ARGC GREATER 2 AND NOT name MATCHES "${ARGV2}")
        continue()
      endif()
      list(APPEND names ${name})
    endforeach()
  endif()
  set(${variable} "${names}" PARENT_SCOPE)
endfunction()
