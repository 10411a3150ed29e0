# The environment variables the program reads are listed once, in the table of README.md's
# "Environment" section; quillon --help prints them from the header made here, so the two cannot
# differ. A row the pattern does not take stops the configuration rather than vanish from the help.
set(quillon_readme ${PROJECT_SOURCE_DIR}/README.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${quillon_readme})
file(STRINGS ${quillon_readme} quillon_readme_lines)

set(quillon_in_section OFF)
set(quillon_env_rows "")
set(quillon_env_count 0)
foreach(line IN LISTS quillon_readme_lines)
  if(line MATCHES "^## ")
    if(line STREQUAL "## Environment")
      set(quillon_in_section ON)
    else()
      set(quillon_in_section OFF)
    endif()
  elseif(quillon_in_section AND line MATCHES "^\\|")
    if(line MATCHES "^\\| *variable *\\|" OR line MATCHES "^\\|[-| ]+\\|$")
      continue()
    endif()
    if(NOT line MATCHES "^\\| `([A-Z][A-Z0-9_]*)` \\| ([^|]+) \\| ([^|]+) \\|$")
      message(FATAL_ERROR "README.md, Environment: a row that is not | `NAME` | meaning | default |:\n${line}")
    endif()
    set(quillon_cells "")
    foreach(cell "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}")
      string(REPLACE "`" "" cell "${cell}")
      string(REPLACE "\\" "\\\\" cell "${cell}")
      string(REPLACE "\"" "\\\"" cell "${cell}")
      string(STRIP "${cell}" cell)
      string(APPEND quillon_cells "\"${cell}\", ")
    endforeach()
    string(APPEND quillon_env_rows "    {${quillon_cells}},\n")
    math(EXPR quillon_env_count "${quillon_env_count} + 1")
  endif()
endforeach()
if(quillon_env_count EQUAL 0)
  message(FATAL_ERROR "README.md has no Environment table")
endif()

set(QUILLON_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${QUILLON_GENERATED_DIR}/app/environment_table.hpp CONTENT
"// Made by cmake/environment.cmake from the Environment table of README.md; change it there.
#pragma once

namespace quillon {

struct EnvironmentVariable {
  const char* name;
  const char* meaning;
  const char* fallback;
};

inline constexpr EnvironmentVariable kEnvironment[] = {
${quillon_env_rows}};

}  // namespace quillon
" @ONLY)
