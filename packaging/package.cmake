# Installation: the program under libexec, a launcher in bin that runs it
# from the data directory, the font linked from fonts-dejavu-core, a menu
# entry and an icon.
include(GNUInstallDirs)
set(program_dir ${CMAKE_INSTALL_LIBEXECDIR}/datecolor)
set(data_dir ${CMAKE_INSTALL_DATADIR}/datecolor)
install(TARGETS datecolor RUNTIME DESTINATION ${program_dir})
file(RELATIVE_PATH BIN_TO_DATA /${CMAKE_INSTALL_BINDIR} /${data_dir})
file(RELATIVE_PATH BIN_TO_PROGRAM /${CMAKE_INSTALL_BINDIR} /${program_dir}/datecolor)
configure_file(packaging/datecolor.in launcher/datecolor @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/launcher/datecolor DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/datecolor.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(CODE "
  set(font_target \"${DEJAVU_SANS_TTF}\")
  set(data_rel \"${CMAKE_INSTALL_DATADIR}\")
  set(bin_rel \"${CMAKE_INSTALL_BINDIR}\")
  set(desktop_in \"${PROJECT_SOURCE_DIR}/packaging/datecolor.desktop.in\")")
install(SCRIPT packaging/install_extras.cmake)

# Debian package: cd build && cpack -G DEB
set(CPACK_PACKAGE_NAME datecolor)
set(CPACK_PACKAGE_CONTACT "datecolor maintainers <maintainers@datecolor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set a date by clicking and see its color")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "datecolor shows a date's color: red follows the month,\n green the day and blue the year. Left and right clicks step the fields.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
