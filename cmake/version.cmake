# The program's version, taken from its title ("Quillon V.3.3a") so there is one place to
# change it.
if(NOT DEFINED QUILLON_VERSION)
  file(STRINGS ${PROJECT_SOURCE_DIR}/core/context.hpp quillon_title_line REGEX "kTitle = ")
  string(REGEX MATCH "V\\.([0-9][0-9A-Za-z.]*)" quillon_title_match "${quillon_title_line}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no version in the title of core/context.hpp")
  endif()
  set(QUILLON_VERSION ${CMAKE_MATCH_1})
endif()
