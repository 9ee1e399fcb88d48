# The Debian package, made by CPack from what `cmake --install` puts in
# place: `cpack -G DEB` in the build folder (scripts/package.sh) writes
# kxv_VERSION_ARCH.deb. The prefix is /usr; the programs find kxv's
# libraries in its own folder below the library folder by their run path.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kxv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the kxv developers")
set(CPACK_PACKAGE_CONTACT "kxv developers <kxv@example.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds kxv's own libraries by the programs' run path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The faces the printer's fonts are drawn in; the others for CJK and Thai
# text.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-noto-mono")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-tlwg-typo, cups-filters")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups, cups-client")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "line-printer and plain-text files drawn as pages")
# The long description; CPack puts the summary before it and a space
# before each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kxview draws the files line printers and dot-matrix printers were sent
(form feeds, pitch and emphasis escapes, overstrikes, code pages) as
PDF, SVG, PNG or text pages, inspects and searches them, shows them in a
web browser and prints them through CUPS.
.
The CUPS filter kxvtopdf, with a MIME type for line-printer files, makes
CUPS draw such files, and plain text, the same way when they are sent
with lp.")
# A running cupsd reads kxv's MIME files again after the package comes
# and goes. (kxv's libraries are in a folder of their own, which ldconfig
# does not read.)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The package's documents: the copyright, the changelog (compressed, as
# Debian keeps them) and the Slurm scripts as examples.
set(KXV_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${KXV_CHANGELOG_GZ}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${KXV_CHANGELOG_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(kxv_changelog ALL DEPENDS ${KXV_CHANGELOG_GZ})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${KXV_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/contrib/slurm
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

include(CPack)
