# Run by CPack on the staged files, after the install into the package's tree and before the
# package is made: what Debian asks of a package that a plain install does not need.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY})

# Stripped as dh_strip does it: the compilers' .comment and .note sections go with the symbols.
file(GLOB programs ${root}/usr/bin/*)
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_QUILLON_STRIP} --remove-section=.comment --remove-section=.note
                          --strip-unneeded ${program}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot strip ${program}")
  endif()
endforeach()

# The tags the package carries on purpose, each with its reason, for lintian.
file(MAKE_DIRECTORY ${root}/usr/share/lintian/overrides)
configure_file(${CPACK_QUILLON_LINTIAN_OVERRIDES} ${root}/usr/share/lintian/overrides/quillon COPYONLY)
