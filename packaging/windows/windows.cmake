# The Windows program's resources and its package layout: the icon and
# version resource built into datecolor.exe, and the flat folder that the zip
# and the installer hold (the program, its font, licences and a README).
# scripts/build-windows.sh installs that folder and packs it.
enable_language(RC)

# The self-contained program: C and C++ runtimes linked in, so it imports
# only DLLs that every Windows has. It carries no link time, and its objects
# name the source tree, this build folder and the libraries' prefix by fixed
# names, so that the same sources give the same datecolor.exe wherever they
# and the libraries are. The linker strips it: strip run later would stamp
# it with the time again.
target_link_options(datecolor PRIVATE -static -static-libgcc -static-libstdc++
  -s -Wl,--no-insert-timestamp)
set(fixed_path_names
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=/datecolor/
  -ffile-prefix-map=${PROJECT_BINARY_DIR}/=/datecolor-build/
  -ffile-prefix-map=${DATECOLOR_WIN64_DEPS}/=/deps/)
foreach(target datecolor_core datecolor)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${fixed_path_names}>)
endforeach()

# OPENGL32 and WINMM, the only DLLs the program imports that are not among
# Windows' KnownDLLs, are delay-loaded: Windows would resolve an ordinary
# import before main, looking in the program's folder first, where a file of
# that name left in a Downloads folder would run. Bound at first use
# instead, after the program has kept its DLL search to System32
# (load_libraries_from_system_only), they come from System32 alone. Import
# libraries of that name made for delay-loading, found before the
# toolchain's own, serve every -l of the link, Allegro's included.
find_program(MINGW_NM ${mingw_triplet}-nm REQUIRED)
find_program(MINGW_DLLTOOL ${mingw_triplet}-dlltool REQUIRED)
set(delay_import_dir ${CMAKE_CURRENT_BINARY_DIR}/delay-imports)
set(delay_import_libs)
foreach(dll opengl32 winmm)
  find_library(${dll}_import_library NAMES lib${dll}.a REQUIRED)
  string(TOUPPER ${dll}.dll dll_name)
  string(REPLACE ".DLL" ".dll" dll_name ${dll_name})
  set(delay_lib ${delay_import_dir}/lib${dll}.a)
  add_custom_command(OUTPUT ${delay_lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${delay_import_dir}
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/windows/delay-import-lib.sh ${MINGW_NM}
      ${MINGW_DLLTOOL} ${${dll}_import_library} ${dll_name} ${delay_lib}
    DEPENDS packaging/windows/delay-import-lib.sh ${${dll}_import_library}
    COMMENT "Making the delay-load import library for ${dll_name}")
  list(APPEND delay_import_libs ${delay_lib})
endforeach()
add_custom_target(delay_imports DEPENDS ${delay_import_libs})
add_dependencies(datecolor delay_imports)
# Named relative to the build folder, where the link runs: GNU ld orders
# import sections by the paths of the libraries they come from, so a full
# path would make the program's bytes depend on where it is built.
target_link_options(datecolor BEFORE PRIVATE -Ldelay-imports)
set_property(TARGET datecolor APPEND PROPERTY LINK_DEPENDS ${delay_import_libs})
# Their first calls go through the program's wrapper of the delay-load
# helper, which makes the read-only import table writable for the binding
# (src/platform_windows.cpp).
target_link_options(datecolor PRIVATE -Wl,--wrap=__delayLoadHelper2)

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
# were built from (DATECOLOR_VENDOR_DIR), as the checksum list names them.
set(DATECOLOR_VENDOR_DIR "" CACHE PATH "Folder of the FreeType and Allegro release tarballs")
set(licence_dir ${CMAKE_CURRENT_BINARY_DIR}/licences)
set(vendor_sums_file ${PROJECT_SOURCE_DIR}/packaging/windows/vendor.sha256)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vendor_sums_file})
file(STRINGS ${vendor_sums_file} vendor_sums)
foreach(library freetype allegro)
  string(REGEX MATCH "  ${library}-[0-9.]+\\.tar\\.gz" tarball "${vendor_sums}")
  string(REGEX REPLACE "^  (.*)\\.tar\\.gz$" "\\1" ${library}_release "${tarball}")
endforeach()
file(ARCHIVE_EXTRACT INPUT ${DATECOLOR_VENDOR_DIR}/${freetype_release}.tar.gz
  DESTINATION ${licence_dir} PATTERNS ${freetype_release}/docs/FTL.TXT)
file(ARCHIVE_EXTRACT INPUT ${DATECOLOR_VENDOR_DIR}/${allegro_release}.tar.gz
  DESTINATION ${licence_dir} PATTERNS ${allegro_release}/LICENSE.txt)

# The library versions inside datecolor.exe and FreeType's copyright year,
# for the README, as the headers it was compiled against say them.
function(header_line out header regex)
  foreach(dir IN LISTS FREETYPE_STATIC_INCLUDE_DIRS ALLEGRO_STATIC_INCLUDE_DIRS)
    if(EXISTS ${dir}/${header})
      file(STRINGS ${dir}/${header} line REGEX "${regex}" LIMIT_COUNT 1)
      string(REGEX REPLACE ".*${regex}.*" "\\1" value "${line}")
      set(${out} ${value} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No ${header} among the libraries' headers")
endfunction()
foreach(part MAJOR MINOR PATCH)
  header_line(freetype_${part} freetype/freetype.h "#define FREETYPE_${part} +([0-9]+)")
endforeach()
set(FREETYPE_VERSION ${freetype_MAJOR}.${freetype_MINOR}.${freetype_PATCH})
header_line(FREETYPE_YEAR freetype/freetype.h "Copyright \\(C\\) [0-9]+-([0-9]+) by")
header_line(ALLEGRO_VERSION allegro5/base.h "#define ALLEGRO_VERSION_STR +\"([^\"]+)\"")

# The package's folder, flat: datecolor.exe finds its font beside it when
# started there.
set(DATECOLOR_PACKAGE_NAME datecolor-${PROJECT_VERSION}-win64)
configure_file(packaging/windows/README.txt ${GENERATED_DIR}/README.txt @ONLY)
install(TARGETS datecolor RUNTIME DESTINATION .)
install(FILES ${STAGED_FONT} ${GENERATED_DIR}/README.txt DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES /usr/share/doc/fonts-dejavu-core/copyright DESTINATION . RENAME DejaVu-LICENSE.txt)
install(FILES ${licence_dir}/${freetype_release}/docs/FTL.TXT DESTINATION . RENAME FreeType-LICENSE.txt)
install(FILES ${licence_dir}/${allegro_release}/LICENSE.txt DESTINATION . RENAME Allegro-LICENSE.txt)

# The installer's script, with this version and package name.
configure_file(packaging/windows/installer.nsi.in ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi @ONLY)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/package_name.txt ${DATECOLOR_PACKAGE_NAME})
