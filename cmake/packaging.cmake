# Installing: `cmake --install build` puts the programs in bin/, their manual pages in
# share/man/man1/ and the licence and changelog of debian/ in share/doc/quillon/. The Debian
# package is built from debian/ with dpkg-buildpackage (.ci/package), which installs the same
# way and leaves the licence and the changelog to debhelper.
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/cmake/version.cmake)

install(TARGETS quillon quillon-adif RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET simradio)
  install(TARGETS simradio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The pages carry the version; Debian wants them compressed, and man reads them either way.
find_program(QUILLON_GZIP gzip)
set(quillon_man_pages)
foreach(page quillon quillon-adif simradio)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  if(QUILLON_GZIP)
    add_custom_command(
      OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
      COMMAND ${QUILLON_GZIP} -9nkf ${page}.1
      DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man
      VERBATIM)
    list(APPEND quillon_man_pages ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  else()
    list(APPEND quillon_man_pages ${PROJECT_BINARY_DIR}/man/${page}.1)
  endif()
endforeach()
add_custom_target(manpages ALL DEPENDS ${quillon_man_pages})
install(FILES ${quillon_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence and the changelog, where Debian keeps them (share/doc/<package>/).
configure_file(${PROJECT_SOURCE_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/doc/copyright COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/doc/changelog COPYONLY)
set(quillon_changelog ${PROJECT_BINARY_DIR}/doc/changelog)
if(QUILLON_GZIP)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
    COMMAND ${QUILLON_GZIP} -9nkf changelog
    DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/doc
    VERBATIM)
  set(quillon_changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
endif()
add_custom_target(docs ALL DEPENDS ${quillon_changelog})
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${quillon_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillon)

if(QUILLON_TESTS)
  # Installs into a scratch prefix of the build tree and looks at what arrived.
  add_test(NAME install_tree
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install/check_install.sh ${CMAKE_COMMAND}
                   ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/install-test)
  # The pages as the reader gets them, with every groff warning turned on.
  add_test(NAME man_pages_render
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install/check_man_pages.sh
                   ${PROJECT_BINARY_DIR}/man)
  set_tests_properties(man_pages_render PROPERTIES SKIP_RETURN_CODE 77)
  # The two set-up commands with packages hidden, as root and as another user.
  add_test(NAME setup_commands COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install/check_setup.sh
                                       ${PROJECT_SOURCE_DIR})
  set_tests_properties(setup_commands PROPERTIES SKIP_RETURN_CODE 77)
endif()
