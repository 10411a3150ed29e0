# The layer check must refuse every upward or sideways include a person could write. A copy of the
# tree's sources is checked as it is (it must pass), then with one offending file added at a time
# (each must fail, naming that file).
#   cmake -DQUILLON_SOURCE_DIR=<source dir> -DSCRATCH_DIR=<empty dir to use> -P upward_includes.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT QUILLON_SOURCE_DIR OR NOT SCRATCH_DIR)
  message(FATAL_ERROR "upward_includes.cmake: QUILLON_SOURCE_DIR and SCRATCH_DIR must be set")
endif()
set(copy "${SCRATCH_DIR}/tree")
file(REMOVE_RECURSE "${copy}")

# What the check reads: every source of the program's folders and the tests, and the check.
foreach(root platform core radiolink control records rigshare console app tests)
  file(GLOB_RECURSE sources RELATIVE "${QUILLON_SOURCE_DIR}" "${QUILLON_SOURCE_DIR}/${root}/*.hpp"
       "${QUILLON_SOURCE_DIR}/${root}/*.cpp")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "/node_modules/")
      get_filename_component(dir "${copy}/${source}" DIRECTORY)
      file(COPY "${QUILLON_SOURCE_DIR}/${source}" DESTINATION "${dir}")
    endif()
  endforeach()
endforeach()
file(COPY "${QUILLON_SOURCE_DIR}/cmake/layers.cmake" "${QUILLON_SOURCE_DIR}/cmake/layer_order.cmake"
     DESTINATION "${copy}/cmake")

function(run_check result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DQUILLON_SOURCE_DIR=${copy} -P ${copy}/cmake/layers.cmake
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

run_check(rc out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The unchanged copy already fails the check:\n${out}")
endif()

# A header that exists in a folder, so that the include names a real file.
function(header_of folder out)
  file(GLOB headers RELATIVE "${copy}" "${copy}/${folder}/*.hpp")
  list(SORT headers)
  list(GET headers 0 first)
  set(${out} "${first}" PARENT_SCOPE)
endfunction()
header_of(console console_header)
header_of(app app_header)
header_of(records records_header)
header_of(control control_header)
header_of(platform/wait wait_header)
header_of(tests/e2e e2e_header)
header_of(tests/unit/core test_core_header)
string(REPLACE "tests/" "" e2e_from_tests "${e2e_header}")  # as tests/ include it

# Each case: the new file (under the copy) | its one include line. Relative includes are written
# from the new file's own folder.
set(cases
    "platform/pure/offender.cpp|#include \"${console_header}\""
    "platform/terminal/offender.cpp|#include <${console_header}>"
    "platform/serial/offender.hpp|#include \"../../${console_header}\""
    "platform/offender.cpp|  #  include   \"${app_header}\"  // spaced out"
    "core/offender.cpp|#include \"./../${records_header}\""
    "console/offender.cpp|#include \"../${app_header}\""
    "control/offender.cpp|#include \"${records_header}\""
    "records/offender.cpp|#include <${control_header}>"
    "core/offender.cpp|#include \"${test_core_header}\""
    "tests/unit/platform/offender_test.cpp|#include \"${console_header}\""
    "tests/unit/core/offender_test.cpp|#include \"${e2e_from_tests}\""
    "tests/unit/core/offender_test.cpp|#include \"../../../${app_header}\""
    "tests/unit/app/offender_test.cpp|#include \"${e2e_header}\""
    "platform/pure/offender.cpp|#include \"${wait_header}\""
    "platform/pure/offender.cpp|#include <unistd.h>")

set(missed)
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} file)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${case}" ${from} -1 line)
  file(WRITE "${copy}/${file}" "${line}\n")
  run_check(rc out)
  file(REMOVE "${copy}/${file}")
  string(FIND "${out}" "${file}:" named)
  if(rc EQUAL 0 OR named EQUAL -1)
    list(APPEND missed "${file}: ${line}")
  endif()
endforeach()

if(missed)
  list(JOIN missed "\n  " shown)
  message(FATAL_ERROR "The layer check let these through:\n  ${shown}")
endif()
