# Plays one content key twice with seed 1, from the demo folder and from the same assets packed
# into one zip read in place (--assets FILE.zip): the zip run must end with a clean audit, and
# its trace and snapshots must be the folder run's (paths of the two roots and outputs aside).
function(play assets out)
  file(REMOVE_RECURSE ${out})
  file(MAKE_DIRECTORY ${out}/writable)
  execute_process(
    COMMAND ${PLAYER} --headless --audit --seed 1 --assets ${assets} --key ${KEY} --script ${SCRIPT}
            --writable ${out}/writable --snapshot-dir ${out} --trace ${out}/trace.jsonl
    RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0 OR NOT stdout MATCHES "audit: no missing asset")
    message(FATAL_ERROR "FAIL: the player from ${assets} exited with ${rc}\n${stdout}\n${stderr}")
  endif()
  file(READ ${out}/trace.jsonl trace)
  string(REPLACE "${assets}/" "<assets>/" trace "${trace}")
  string(REPLACE "${out}/" "<out>/" trace "${trace}")
  set(trace "${trace}" PARENT_SCOPE)
endfunction()

play(${FOLDER} ${OUT}/folder)
set(folder_trace "${trace}")
play(${ZIP} ${OUT}/zip)
if(NOT trace STREQUAL folder_trace)
  file(WRITE ${OUT}/folder.jsonl "${folder_trace}")
  file(WRITE ${OUT}/zip.jsonl "${trace}")
  message(FATAL_ERROR "FAIL: the traces differ: diff ${OUT}/folder.jsonl ${OUT}/zip.jsonl")
endif()
file(GLOB shots RELATIVE ${OUT}/folder ${OUT}/folder/*.png)
foreach(shot ${shots})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/folder/${shot} ${OUT}/zip/${shot}
    RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "FAIL: snapshot ${shot} differs")
  endif()
endforeach()
list(LENGTH shots n)
message(STATUS "PASS: ${KEY} from the zip: clean audit, the folder's trace and ${n} snapshots")
