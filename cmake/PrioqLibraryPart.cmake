# prioq_library_part(<target>): a part of the shared library built in a
# folder of its own (an object library the library links), compiled as the
# library's own sources are: position-independent, hidden visibility, the
# library's define and the project's warnings.

# prioq_library_definitions(<target>): the defines every source of the
# library is compiled with. They must agree across its parts: the self-check
# and the thresholds change what CQueueImpl holds and how it behaves.
function(prioq_library_definitions target)
  target_compile_definitions(${target} PRIVATE PRIOQ_BUILDING_LIBRARY)
  if(PRIOQ_CHECK_INVARIANTS)
    target_compile_definitions(${target} PRIVATE PRIOQ_CHECK_INVARIANTS)
  endif()
  if(PRIOQ_SMALL_THRESHOLDS)
    target_compile_definitions(${target} PRIVATE PRIOQ_SMALL_THRESHOLDS)
  endif()
endfunction()

function(prioq_library_part target)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/interface)
  prioq_library_definitions(${target})
  prioq_set_warnings(${target})
endfunction()
