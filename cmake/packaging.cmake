# Installing and packaging: `cmake --install build` puts the programs in bin/, their manual
# pages in share/man/man1/ and the licence and changelog in share/doc/quillon/; `cpack -G DEB`
# in the build directory makes a Debian package whose dependencies dpkg-shlibdeps reads from the
# libraries the programs link (.ci/package builds it with Debian's hardening flags).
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

set(QUILLON_MAINTAINER
    "Quillon developers <maintainers@users.noreply.c-seed-933b0248.example>"
    CACHE STRING "Maintainer field of the Debian package")

# The licence and the changelog, where Debian keeps them (share/doc/<package>/).
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/doc/copyright
               @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${PROJECT_BINARY_DIR}/doc/changelog
               @ONLY)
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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${QUILLON_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUILLON_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control of ICOM radios over the CI-V bus from a terminal")
# Lines of the control file stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Quillon is a full-screen 80x25 colour terminal program that controls an
ICOM receiver or transceiver over the CI-V bus: tuning keys and typed
frequencies, modes and VFOs, the radio's memories and scan, a book of 99
named frequencies with its own scan, and a station log shown on screen,
printed, and exported as ADIF with quillon-adif. The simulated radio
simradio lets it be tried without a radio.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILLON_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The log is printed through a command, lp unless QUILLON_PRINTER names another.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client | cups-bsd")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/prepare.cmake)
set(CPACK_QUILLON_STRIP ${CMAKE_STRIP})
set(CPACK_QUILLON_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides)
include(CPack)
