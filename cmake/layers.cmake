# The folders of the program from the bottom up. A file may include headers of its own folder and
# of the folders on lower layers, never of its own layer's neighbours or of anything above, so the
# libraries link one way. Run as a build step and as a test:
#   cmake -DQUILLON_SOURCE_DIR=<source dir> -P cmake/layers.cmake
set(quillon_layers
    "platform"
    "core"
    "radiolink"
    "control,records"  # side by side: neither includes the other
    "rigshare"
    "console"
    "app")

if(NOT QUILLON_SOURCE_DIR)
  message(FATAL_ERROR "layers.cmake: QUILLON_SOURCE_DIR is not set")
endif()

set(all_folders)
set(rank 0)
foreach(layer IN LISTS quillon_layers)
  string(REPLACE "," ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(rank_of_${folder} ${rank})
    list(APPEND all_folders ${folder})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()
# The folders around the program (tests, tools, benchmarks, fuzzers) stand above all of it.
foreach(folder tests tools bench fuzz)
  set(rank_of_${folder} ${rank})
endforeach()

set(faults)
foreach(folder IN LISTS all_folders)
  file(GLOB files ${QUILLON_SOURCE_DIR}/${folder}/*.hpp ${QUILLON_SOURCE_DIR}/${folder}/*.cpp)
  foreach(path IN LISTS files)
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]+)/.*" "\\1" target "${line}")
      if(target STREQUAL folder OR NOT DEFINED rank_of_${target})
        continue()
      endif()
      if(NOT rank_of_${target} LESS rank_of_${folder})
        file(RELATIVE_PATH shown ${QUILLON_SOURCE_DIR} ${path})
        string(STRIP "${line}" line)
        list(APPEND faults "${shown}: ${line} (${target}/ is not below ${folder}/)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " shown)
  message(FATAL_ERROR "Includes against the layer order:\n  ${shown}")
endif()
