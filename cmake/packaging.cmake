# What is installed. The Debian package is built from debian/ by dpkg-buildpackage
# (scripts/build-deb.sh), which installs the same files.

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

# The licence in Debian's machine-readable copyright format: the Debian package's own file.
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${docdir})

# The manual page, compressed as Debian wants it: gzip -9n, without a name or time stamp, so
# that the same sources give the same package.
configure_file(${packaging}/orvane.1.in ${generated}/orvane.1 @ONLY)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT ${generated}/orvane.1.gz
    COMMAND ${GZIP_EXECUTABLE} -9n -c ${generated}/orvane.1 > ${generated}/orvane.1.gz
    DEPENDS ${generated}/orvane.1
    VERBATIM)
add_custom_target(documentation ALL DEPENDS ${generated}/orvane.1.gz)
install(FILES ${generated}/orvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
