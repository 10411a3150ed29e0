# The include check. A file may include headers of its own folder and
# of the folders on lower layers, never of its own layer's neighbours or of anything above, so the
# libraries link one way. Run as a build step and as a test:
#   cmake -DQUILLON_SOURCE_DIR=<source dir> -P cmake/layers.cmake
#
# Every include is read, whatever its form ("folder/x.hpp", <folder/x.hpp>, "../folder/x.hpp",
# "x.hpp" beside the file), in every file of every folder below these, and is placed by the file
# it names, found as the compiler finds it: beside the including file, then from the source
# folder, then from tests/. A unit test ranks as its folder (tests/unit/core/ as core/); the rest
# of tests/, tools/, bench/ and fuzz/ stand above the program and may include any of it.
# platform/pure/ is held to its name: nothing of the rest of the program and no system header.
cmake_minimum_required(VERSION 3.20)

if(NOT QUILLON_SOURCE_DIR)
  message(FATAL_ERROR "layers.cmake: QUILLON_SOURCE_DIR is not set")
endif()
get_filename_component(source_dir "${QUILLON_SOURCE_DIR}" ABSOLUTE)

include(${CMAKE_CURRENT_LIST_DIR}/layer_order.cmake)

# The folder a file (a path relative to the source folder) belongs to and its rank: a folder of the
# program, the program's folder of a unit test, or nothing and the top rank.
function(quillon_place path out)
  string(REPLACE "/" ";" parts "${path}")
  list(LENGTH parts count)
  list(GET parts 0 first)
  set(folder "")
  if(count GREATER 1 AND first IN_LIST quillon_program_folders)
    set(folder ${first})
  elseif(count GREATER 3 AND first STREQUAL "tests")
    list(GET parts 1 second)
    list(GET parts 2 third)
    if(second STREQUAL "unit" AND third IN_LIST quillon_program_folders)
      set(folder ${third})
    endif()
  endif()
  if(folder)
    set(${out}_rank ${quillon_rank_of_${folder}} PARENT_SCOPE)
  else()
    set(${out}_rank ${quillon_top_rank} PARENT_SCOPE)
  endif()
  set(${out}_folder "${folder}" PARENT_SCOPE)
endfunction()

# The file an include names, relative to the source folder; empty when it is none of ours (a
# system or library header, or a path that leaves the source folder).
function(quillon_resolve includer_dir name out)
  set(${out} "" PARENT_SCOPE)
  foreach(base "${includer_dir}" "${source_dir}" "${source_dir}/tests")
    get_filename_component(full "${name}" ABSOLUTE BASE_DIR "${base}")
    if(EXISTS "${full}" AND NOT IS_DIRECTORY "${full}")
      file(RELATIVE_PATH shown "${source_dir}" "${full}")
      if(NOT shown MATCHES "^\\.\\./")
        set(${out} "${shown}" PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
endfunction()

set(include_pattern "^[ \t]*#[ \t]*include(_next)?[ \t]*[<\"]([^>\"]+)[>\"]")
set(faults)
set(scanned)
foreach(root IN LISTS quillon_program_folders ITEMS tests)
  file(GLOB_RECURSE files "${source_dir}/${root}/*.hpp" "${source_dir}/${root}/*.cpp"
       "${source_dir}/${root}/*.h" "${source_dir}/${root}/*.cc")
  list(APPEND scanned ${files})
endforeach()
foreach(path IN LISTS scanned)
  file(RELATIVE_PATH shown_path "${source_dir}" "${path}")
  if(shown_path MATCHES "/node_modules/")
    continue()
  endif()
  quillon_place("${shown_path}" self)
  set(pure FALSE)
  if(shown_path MATCHES "^platform/pure/")
    set(pure TRUE)
  endif()
  # Nothing stands above the top, so only what has a folder of the program is read.
  if(NOT self_folder)
    continue()
  endif()
  get_filename_component(includer_dir "${path}" DIRECTORY)
  file(STRINGS "${path}" lines REGEX "${include_pattern}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_pattern}" matched "${line}")
    set(name "${CMAKE_MATCH_2}")
    string(STRIP "${line}" shown_line)
    quillon_resolve("${includer_dir}" "${name}" target)
    if(NOT target)
      # Of the headers outside the program, pure code takes only the C++ library's own.
      if(pure AND name MATCHES "\\.h$")
        list(APPEND faults "${shown_path}: ${shown_line} (platform/pure/ uses nothing of the OS)")
      endif()
      continue()
    endif()
    if(pure AND NOT target MATCHES "^platform/pure/")
      list(APPEND faults "${shown_path}: ${shown_line} (platform/pure/ uses only itself)")
      continue()
    endif()
    # The program uses nothing of its tests, not even those of its own folder.
    if(target MATCHES "^tests/" AND NOT shown_path MATCHES "^tests/")
      list(APPEND faults "${shown_path}: ${shown_line} (tests/ stands above the program)")
      continue()
    endif()
    quillon_place("${target}" other)
    if(other_folder STREQUAL self_folder)
      continue()
    endif()
    if(NOT other_rank LESS self_rank)
      if(other_folder)
        set(named "${other_folder}/")
      else()
        set(named "${target}")
      endif()
      list(APPEND faults "${shown_path}: ${shown_line} (${named} is not below ${self_folder}/)")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " shown)
  message(FATAL_ERROR "Includes against the layer order:\n  ${shown}")
endif()
