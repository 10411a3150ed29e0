# The folders of the program from the bottom up, read by the include check (layers.cmake) and by
# the build, which holds the libraries' links to the same order.
set(quillon_layers
    "platform"
    "core"
    "radiolink"
    "control,records"  # side by side: neither uses the other
    "rigshare"
    "console"
    "app")

set(quillon_program_folders)
set(quillon_rank 0)
foreach(layer IN LISTS quillon_layers)
  string(REPLACE "," ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(quillon_rank_of_${folder} ${quillon_rank})
    list(APPEND quillon_program_folders ${folder})
  endforeach()
  math(EXPR quillon_rank "${quillon_rank} + 1")
endforeach()
set(quillon_top_rank ${quillon_rank})

# The library of a folder is q<folder> and the unit tests of a folder are <folder>_tests. Each
# links, of the program's libraries, only those of the folders below it (a unit test its own
# folder's as well), so that the link graph says what the includes say.
function(quillon_check_links)
  set(faults)
  foreach(folder IN LISTS quillon_program_folders)
    foreach(target q${folder} ${folder}_tests)
      if(NOT TARGET ${target})
        continue()
      endif()
      get_target_property(direct ${target} LINK_LIBRARIES)
      get_target_property(passed ${target} INTERFACE_LINK_LIBRARIES)
      foreach(item IN LISTS direct passed)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(NOT item MATCHES "^q(.+)$")
          continue()
        endif()
        set(other "${CMAKE_MATCH_1}")
        if(NOT other IN_LIST quillon_program_folders)
          continue()
        endif()
        if(target STREQUAL "${folder}_tests" AND other STREQUAL folder)
          continue()
        endif()
        if(NOT quillon_rank_of_${other} LESS quillon_rank_of_${folder})
          list(APPEND faults "${target} links ${item} (${other}/ is not below ${folder}/)")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(faults)
    list(REMOVE_DUPLICATES faults)
    list(JOIN faults "\n  " shown)
    message(FATAL_ERROR "Links against the layer order:\n  ${shown}")
  endif()
endfunction()
