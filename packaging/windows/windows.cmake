# The Windows program's resources and its package layout: the icon and
# version resource built into datecolor.exe, and the flat folder that the zip
# and the installer hold (the program, its font, licences and a README).
# scripts/build-windows.sh installs that folder and packs it.
enable_language(RC)

# The self-contained program: C and C++ runtimes linked in, so it imports
# only DLLs that every Windows has.
target_link_options(datecolor PRIVATE -static -static-libgcc -static-libstdc++)

# The .ico for Explorer, the taskbar and the shortcut: the window's own
# renderings at 16, 32 and 48 px, and a PNG-compressed 256 px one.
find_program(ICOTOOL icotool REQUIRED)
render_icon_pngs(large_icon_png 256)
set(DATECOLOR_ICO ${GENERATED_DIR}/datecolor.ico)
set(ico_pngs ${GENERATED_DIR}/icon_16.png ${GENERATED_DIR}/icon_32.png
  ${GENERATED_DIR}/icon_48.png)
add_custom_command(OUTPUT ${DATECOLOR_ICO}
  COMMAND ${ICOTOOL} -c -o ${DATECOLOR_ICO} ${ico_pngs} -r ${large_icon_png}
  DEPENDS ${ico_pngs} ${large_icon_png}
  COMMENT "Making datecolor.ico")
configure_file(packaging/windows/datecolor.rc.in ${GENERATED_DIR}/datecolor.rc @ONLY)
target_sources(datecolor PRIVATE ${GENERATED_DIR}/datecolor.rc)
set_source_files_properties(${GENERATED_DIR}/datecolor.rc PROPERTIES
  OBJECT_DEPENDS ${DATECOLOR_ICO})

# The third-party licences, from the very release tarballs the libraries
# were built from (DATECOLOR_VENDOR_DIR).
set(DATECOLOR_VENDOR_DIR "" CACHE PATH "Folder of the FreeType and Allegro release tarballs")
set(licence_dir ${CMAKE_CURRENT_BINARY_DIR}/licences)
file(ARCHIVE_EXTRACT INPUT ${DATECOLOR_VENDOR_DIR}/freetype-2.12.1.tar.gz
  DESTINATION ${licence_dir} PATTERNS freetype-2.12.1/docs/FTL.TXT)
file(ARCHIVE_EXTRACT INPUT ${DATECOLOR_VENDOR_DIR}/allegro-5.2.8.0.tar.gz
  DESTINATION ${licence_dir} PATTERNS allegro-5.2.8.0/LICENSE.txt)

# The package's folder, flat: datecolor.exe finds its font beside it when
# started there.
set(DATECOLOR_PACKAGE_NAME datecolor-${PROJECT_VERSION}-win64)
configure_file(packaging/windows/README.txt ${GENERATED_DIR}/README.txt @ONLY)
install(TARGETS datecolor RUNTIME DESTINATION .)
install(FILES ${STAGED_FONT} ${GENERATED_DIR}/README.txt DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES /usr/share/doc/fonts-dejavu-core/copyright DESTINATION . RENAME DejaVu-LICENSE.txt)
install(FILES ${licence_dir}/freetype-2.12.1/docs/FTL.TXT DESTINATION . RENAME FreeType-LICENSE.txt)
install(FILES ${licence_dir}/allegro-5.2.8.0/LICENSE.txt DESTINATION . RENAME Allegro-LICENSE.txt)

# The installer's script, with this version and package name.
configure_file(packaging/windows/installer.nsi.in ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi @ONLY)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/package_name.txt ${DATECOLOR_PACKAGE_NAME})
