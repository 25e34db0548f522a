# The Debian package of kvn (native build): scripts/package.sh runs
# cpack -G DEB on the native build folder and gets kvn_VERSION-1_amd64.deb.
# It holds what cmake --install installs (kvn, kvn.1.gz, the bash
# completion) and, in /usr/share/doc/kvn, the copyright file and the
# changelog that Debian's policy asks of every package; cmake --install
# leaves those two out (component debian, EXCLUDE_FROM_ALL).
include(GNUInstallDirs)
set(debianDoc ${CMAKE_INSTALL_DATADIR}/doc/kvn)
string(TIMESTAMP debianDate "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(DATE ${debianDate})
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(kvn_debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${debianDoc} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package of both components, the second of which cmake --install
# alone leaves out.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Kryvon;kvn;/;${CMAKE_BINARY_DIR};Kryvon;debian;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Die Entwickler von Kryvon <kryvon@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console program for Kryvon archives (*.kvn)")
set(CPACK_PACKAGE_DESCRIPTION
"kvn creates, lists, tests and restores the archives of Kryvon, a German
Windows program that enciphers files and folders into one archive under a
typed Key. Archives pass between Linux and Windows name for name.

The cipher is a keyed XOR, not real encryption: it hides data from a casual
look and nothing more, and the archive has no integrity check.

Deutsch: kvn erstellt, listet, prüft und stellt die Archive von Kryvon
wieder her. Die Verschlüsselung ist nur ein einfaches XOR mit dem Key: sie
schützt nicht vor einem entschlossenen Angreifer. Für Geheimes ist Kryvon
nicht geeignet.")
include(CPack)
