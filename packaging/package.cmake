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
