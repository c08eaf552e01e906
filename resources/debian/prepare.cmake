# Run by CPack on the installed tree before it packs it: the program
# stripped as Debian's dh_strip strips it (symbols, the .comment and .note
# sections), and every directory 0755, whatever the builder's umask made of
# the directories an install creates on the way.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${root}/*/games/hills" "${root}/*/bin/hills")
if(NOT programs)
  message(FATAL_ERROR "no program to strip in ${root}")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_HILLS_STRIP} --remove-section=.comment --remove-section=.note "${program}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not strip ${program}")
  endif()
endforeach()

file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
