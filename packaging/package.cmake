# Installation: the program under libexec, a launcher in bin that runs it
# from the data directory, the font linked from fonts-dejavu-core, a menu
# entry with its icon, AppStream metainfo, a manual page, and the copyright
# and changelog files Debian expects. The Debian source package (debian/)
# turns DATECOLOR_INSTALL_DOCS off: debhelper installs its own copyright
# file and both changelogs there.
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
install(FILES packaging/invalid.datecolor.datecolor.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
option(DATECOLOR_INSTALL_DOCS "Install the copyright and changelog under share/doc" ON)
if(DATECOLOR_INSTALL_DOCS)
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
find_program(GZIP gzip REQUIRED)
install(CODE "
  set(font_target \"${DEJAVU_SANS_TTF}\")
  set(data_rel \"${CMAKE_INSTALL_DATADIR}\")
  set(bin_rel \"${CMAKE_INSTALL_BINDIR}\")
  set(program_rel \"${program_dir}\")
  set(man_rel \"${CMAKE_INSTALL_MANDIR}\")
  set(doc_rel \"${CMAKE_INSTALL_DOCDIR}\")
  set(version \"${PROJECT_VERSION}\")
  set(desktop_in \"${PROJECT_SOURCE_DIR}/packaging/datecolor.desktop.in\")
  set(manual_in \"${PROJECT_SOURCE_DIR}/packaging/datecolor.1.in\")
  set(changelog \"${PROJECT_SOURCE_DIR}/packaging/changelog\")
  set(install_docs \"${DATECOLOR_INSTALL_DOCS}\")
  set(gzip \"${GZIP}\")
  set(strip \"${CMAKE_STRIP}\")")
install(SCRIPT packaging/install_extras.cmake)

# Debian's usual hardening for the shipped program, as dpkg-buildflags gives
# it: stack protector, format-string checks, fortified libc calls (which need
# an optimised build) and read-only relocations bound at start-up. The
# sanitizer build is unoptimised and brings its own checks, so it goes
# without.
if(NOT DATECOLOR_SANITIZE)
  foreach(shipped datecolor datecolor_core)
    target_compile_options(${shipped} PRIVATE
      -fstack-protector-strong -Wformat -Werror=format-security)
    target_compile_definitions(${shipped} PRIVATE
      $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endforeach()
  target_link_options(datecolor PRIVATE -Wl,-z,relro -Wl,-z,now)
endif()

# The shipped program names the source tree and this build folder by fixed
# names in its debugging data, so that no path of the build machine is left
# in it and its build ID, which the linker computes over the whole file
# before stripping, is the same wherever the tree and the build are. The
# maps have no trailing slash, so that they also take the compiler's working
# folder, which is the build folder itself; the build folder's comes last
# and so wins for a build folder inside the tree.
foreach(shipped datecolor datecolor_core)
  target_compile_options(${shipped} PRIVATE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=/datecolor
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=/datecolor-build)
endforeach()

# Debian package: cd build && cpack -G DEB
set(CPACK_PACKAGE_NAME datecolor)
set(CPACK_PACKAGE_CONTACT "datecolor maintainers <maintainers@datecolor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set a date by clicking and see its color")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "datecolor shows a date's color: red follows the month,\n green the day and blue the year. Left and right clicks step the fields.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The architecture the program is built for: the machine's own, or the cross
# compiler's (arm64 from aarch64-linux-gnu). dpkg-shlibdeps, run by CPack,
# reads it from DEB_HOST_ARCH to look for that architecture's libraries.
find_program(DPKG_ARCHITECTURE dpkg-architecture REQUIRED)
execute_process(COMMAND ${DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_environment.cmake)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# Installed-Size as dpkg counts it: the package's own entries only; and the
# same bytes from the same sources: every entry gets the sources' time
# (packaging/installed_size.cmake says which) and fixed permissions.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/installed_size.cmake)
set(CPACK_DATECOLOR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
