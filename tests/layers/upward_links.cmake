# The link check must refuse a library or a unit-test binary that links a library of its own layer's
# neighbour or of a layer above. A small project of stand-in libraries, laid out as the program's,
# is configured as it is (it must pass), then with one offending link added at a time (each must
# fail, naming that link).
#   cmake -DQUILLON_SOURCE_DIR=<source dir> -DSCRATCH_DIR=<empty dir to use> -P upward_links.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT QUILLON_SOURCE_DIR OR NOT SCRATCH_DIR)
  message(FATAL_ERROR "upward_links.cmake: QUILLON_SOURCE_DIR and SCRATCH_DIR must be set")
endif()
include(${QUILLON_SOURCE_DIR}/cmake/layer_order.cmake)

# The program's own shape: each layer's library links the layer below (both of a shared layer),
# and each folder's unit tests link that folder's library.
set(sound_links)
set(below)
foreach(layer IN LISTS quillon_layers)
  string(REPLACE "," ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    string(APPEND sound_links "add_library(q${folder} INTERFACE)\n")
    foreach(lower IN LISTS below)
      string(APPEND sound_links "target_link_libraries(q${folder} INTERFACE q${lower})\n")
    endforeach()
    string(APPEND sound_links "add_library(${folder}_tests INTERFACE)\n"
           "target_link_libraries(${folder}_tests INTERFACE q${folder})\n")
  endforeach()
  set(below ${folders})
endforeach()

set(project "${SCRATCH_DIR}/links")
function(configure_with extra result output)
  file(REMOVE_RECURSE "${project}")
  file(WRITE "${project}/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.20)\nproject(links LANGUAGES NONE)\n"
       "include(${QUILLON_SOURCE_DIR}/cmake/layer_order.cmake)\n${sound_links}${extra}\n"
       "quillon_check_links()\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${project}" -B "${project}/build"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

configure_with("" rc out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The sound link graph already fails the check:\n${out}")
endif()

# Each case: the target | the library it must not link.
set(cases
    "qplatform|qcore"
    "qcore|qapp"
    "qcontrol|qrecords"
    "qradiolink|qconsole"
    "qconsole|qapp"
    "platform_tests|qcore"
    "radiolink_tests|qcontrol"
    "console_tests|qapp"
    "records_tests|qcontrol")
set(missed)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 target)
  list(GET parts 1 library)
  configure_with("target_link_libraries(${target} INTERFACE ${library})" rc out)
  string(FIND "${out}" "${target} links ${library}" named)
  if(rc EQUAL 0 OR named EQUAL -1)
    list(APPEND missed "${target} -> ${library}")
  endif()
endforeach()
file(REMOVE_RECURSE "${project}")

if(missed)
  list(JOIN missed "\n  " shown)
  message(FATAL_ERROR "The link check let these through:\n  ${shown}")
endif()
