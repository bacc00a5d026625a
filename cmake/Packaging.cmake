# The Debian package: the console, the command-line client, the terminal
# simulator, the desktop entry and the icon, installed under /usr. Built by scripts/package.sh
# (`cpack -G DEB` on a release build); the programs' own install() rules live
# next to them in console/ and simulator/.
#
# The fonts and the Qt platform plugin are dependencies, not copies: the
# console asks for Tahoma from fonts-wine first and falls back to DejaVu Sans,
# then Noto Sans Arabic and Nazli; Tahoma and DejaVu Sans both carry the Persian
# labels, the other two only make them look better. Qt's libraries come from
# dpkg-shlibdeps; the xcb platform plugin is only a recommendation of
# libqt6gui6, and without it the window cannot open.

set(PCPOS_PACKAGE_MAINTAINER "Zumbar <packages@zumbar.example>"
    CACHE STRING "Maintainer field of the Debian package (Name <address>)")

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME pcpos)
set(CPACK_PACKAGE_VENDOR "${PCPOS_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION ${PCPOS_VERSION})
set(CPACK_PACKAGE_CONTACT "${PCPOS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test console for a card payment terminal")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PCPOS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine, fonts-dejavu-core, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-farsiweb")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long text under the summary; CPack indents it and turns the empty line
# into the paragraph separator " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A desktop console for checking a card payment terminal and its integration:
the operator types the terminal's address, port and an amount, starts a sale,
may abort it while it runs, and sees every field of the outcome. It can also
list the terminal's last transactions.

The package also brings pcpos-cli, which makes the console's requests from a
script and prints their outcome, and pcpos-simulator, a terminal simulator that
speaks the same TCP protocol and chooses its answer by the amount, to try the
console without a terminal.")

# Debian wants a copyright file, a changelog and a manual page per program,
# compressed without a time stamp so that builds repeat. The version has no
# Debian revision (the package is its own upstream), hence changelog.gz.
set(PCPOS_PACKAGE_DOC ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
set(pcpos_package_files ${CMAKE_BINARY_DIR}/packaging)
# The machine-readable copyright file: the project's licence and a paragraph
# for each library compiled into the programs (scripts/check-deb.sh fails a
# package that lacks one). The year is that of the product's build date
# (PCPOS_FILE_DESCRIPTION, in the Solar Hijri calendar).
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian-copyright.in ${pcpos_package_files}/copyright @ONLY)
string(TIMESTAMP pcpos_package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${pcpos_package_files}/changelog
"${CPACK_PACKAGE_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${PCPOS_PACKAGE_MAINTAINER}  ${pcpos_package_date}
")
# One page per installed program; scripts/check-deb.sh fails a package whose
# program has none.
set(pcpos_man_pages pcpos-console.1 pcpos-cli.1 pcpos-simulator.1)
foreach(page ${pcpos_man_pages})
  file(COPY ${CMAKE_CURRENT_LIST_DIR}/man/${page} DESTINATION ${pcpos_package_files})
endforeach()
find_program(PCPOS_GZIP gzip REQUIRED)
foreach(f changelog ${pcpos_man_pages})
  execute_process(COMMAND ${PCPOS_GZIP} -9 -n -f ${pcpos_package_files}/${f} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${pcpos_package_files}/copyright ${pcpos_package_files}/changelog.gz
        DESTINATION ${PCPOS_PACKAGE_DOC})
list(TRANSFORM pcpos_man_pages PREPEND ${pcpos_package_files}/)
list(TRANSFORM pcpos_man_pages APPEND .gz)
install(FILES ${pcpos_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(CPack)
