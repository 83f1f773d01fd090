# Plays one content key from its script headless and checks the run: the player exits 0 (3 when
# the audit finds a missing asset), the trace's last event is the engine's end, every snapshot the
# script asks for was written, and a script line "# expect pages N" means that pages 1 to N of a
# story were each shown.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/writable)
execute_process(
  COMMAND ${PLAYER} --headless --audit --seed 1 --assets ${ASSETS} --key ${KEY} --script ${SCRIPT}
          --writable ${OUT}/writable --snapshot-dir ${OUT} --trace ${OUT}/trace.jsonl
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "player exited with ${rc}\n${out}\n${err}")
endif()
if(NOT out MATCHES "audit: no missing asset")
  message(FATAL_ERROR "the audit found missing assets:\n${out}")
endif()
file(STRINGS ${OUT}/trace.jsonl lines)
list(GET lines -1 last)
if(NOT last MATCHES "\"ev\":\"end\"")
  message(FATAL_ERROR "the trace does not end with the engine's end: ${last}")
endif()
file(STRINGS ${SCRIPT} steps)
foreach(step ${steps})
  if(step MATCHES "^snapshot +([^ ]+)")
    if(NOT EXISTS ${OUT}/${CMAKE_MATCH_1})
      message(FATAL_ERROR "no snapshot ${CMAKE_MATCH_1}")
    endif()
  elseif(step MATCHES "^# expect pages ([0-9]+)")
    set(pages ${CMAKE_MATCH_1})
    foreach(page RANGE 1 ${pages})
      if(NOT out MATCHES "page ${page} of ${pages} starts" AND NOT err MATCHES "page ${page} of ${pages} starts")
        message(FATAL_ERROR "page ${page} was never shown")
      endif()
    endforeach()
  endif()
endforeach()
message(STATUS "${KEY} ran to the engine's end with every asset present")
