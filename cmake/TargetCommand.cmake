# playnest_target_command(<var> <target>): what a build step or a test runs to start one of
# this build's programs. Natively that is the program itself; in a cross build it is a small
# script beside the build (target-run/<target>) that starts it through the emulator, so that
# whatever starts the program by path (Python, cmake -P, posix_spawn in a test, the packer's
# check starting the player) runs it, with no change of its own.
function(playnest_target_command out target)
  if(NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${out} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  set(_wrapper ${PROJECT_BINARY_DIR}/target-run/${target})
  get_property(_done GLOBAL PROPERTY PLAYNEST_TARGET_RUN_${target})
  if(NOT _done)
    set_property(GLOBAL PROPERTY PLAYNEST_TARGET_RUN_${target} TRUE)
    set(_emulator "")
    foreach(_word ${CMAKE_CROSSCOMPILING_EMULATOR})
      string(APPEND _emulator "'${_word}' ")
    endforeach()
    file(GENERATE OUTPUT ${_wrapper}
      CONTENT "#!/bin/sh\n# ${target}, cross-built: run through the emulator.\nexec ${_emulator}'$<TARGET_FILE:${target}>' \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                       WORLD_EXECUTE)
  endif()
  set(${out} ${_wrapper} PARENT_SCOPE)
endfunction()
