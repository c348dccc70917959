# What is installed, and the Debian package CPack builds from it (cpack -G DEB in the build
# directory).

set(ORVANE_MAINTAINER "Orvane developers <orvane@users.noreply.orvane.org>")
set(resources ${PROJECT_SOURCE_DIR}/resources)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/orvane)

# Directories the installation creates are world-readable whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${resources}/${ORVANE_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${resources}/${ORVANE_APP_ID}.metainfo.xml.in
    ${generated}/${ORVANE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${ORVANE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${resources}/${ORVANE_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The licence in Debian's machine-readable copyright format, from the one LICENSE file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence " ${licence}")
configure_file(${packaging}/copyright.in ${generated}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${generated}/copyright DESTINATION ${docdir})

# The manual page and the changelog, compressed as Debian wants them: gzip -9n, without a
# name or time stamp, so that the same sources give the same package.
configure_file(${packaging}/orvane.1.in ${generated}/orvane.1 @ONLY)
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(page orvane.1 changelog)
    add_custom_command(OUTPUT ${generated}/${page}.gz
        COMMAND ${GZIP_EXECUTABLE} -9n -c ${generated}/${page} > ${generated}/${page}.gz
        DEPENDS ${generated}/${page}
        VERBATIM)
endforeach()
add_custom_target(documentation ALL DEPENDS ${generated}/orvane.1.gz ${generated}/changelog.gz)
install(FILES ${generated}/orvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/changelog.gz DESTINATION ${docdir})

set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Orvane developers")
set(CPACK_PACKAGE_CONTACT "${ORVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY orvane)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_MAINTAINER}")
# The synopsis is the project description; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvane is a small desktop tool: type the X, Y and Z coordinates of two points
of space into its six fields and press Enter, and it shows the unit vector
that points from the first point to the second, each component rounded to two
decimals, or tells that the two points are the same.

Numbers are read and written with the decimal separator of the user's
regional settings.")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Qt loads its display plugin at run time, where the library scan cannot see it; the
# window asks for Comic Neue in place of its heading font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-comic-neue")
include(CPack)
