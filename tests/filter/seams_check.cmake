# The shipped filter library holds none of the switches and hooks that only
# the tests use, neither exported nor as a symbol of its own.
execute_process(COMMAND nm -C --defined-only ${LIBRARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
# Without its symbol table the library could not show a seam either: the
# check would pass on nothing.
if(NOT out MATCHES "AscFlt::CvtFile")
  message(FATAL_ERROR "${LIBRARY} has no symbol table to look in (stripped?)")
endif()
foreach(seam SetAllocHook SetScanBulkSkip SetSearchFastWalk SetDrawBulkTake g_hook g_bulk_skip
             g_fast_walk g_bulk_take)
  string(REGEX MATCH "[^\n]*${seam}[^\n]*" found "${out}")
  if(found)
    message(FATAL_ERROR "${LIBRARY} holds the test seam ${seam}: ${found}")
  endif()
endforeach()
