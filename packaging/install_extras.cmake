# Install-time steps that need the prefix chosen at install time
# (cmake --install --prefix, or debhelper's /usr under DESTDIR): the font
# link, the menu entry, the manual page, the changelog (unless install_docs
# is off), and, with --strip, the stripping Debian does beyond strip's
# default. Expects font_target, data_rel, bin_rel,
# program_rel, man_rel, doc_rel, version, desktop_in, manual_in, changelog,
# install_docs, gzip and strip to be set.
set(prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+" "/" prefix "${prefix}")
string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")
set(staged "$ENV{DESTDIR}${prefix}")

# The first component of an absolute path: /usr for /usr/share/fonts.
function(top_level_directory path out)
  string(REGEX MATCH "^/[^/]*" top "${path}")
  set(${out} "${top}" PARENT_SCOPE)
endfunction()

# The program loads DejaVuSans.ttf from its working directory; link Debian's
# copy into the data directory rather than shipping another. Debian's rule
# for links decides the form: relative within one top-level directory, so
# with the prefix /usr it reads ../fonts/... and resolves alike in a staging
# tree, in the package and once installed (and the package's size does not
# take in the font); absolute from elsewhere (/opt, a home directory), where
# the font lies outside the installed tree.
set(link_dir "${prefix}/${data_rel}/datecolor")
string(REGEX REPLACE "/+" "/" link_dir "${link_dir}")
top_level_directory("${link_dir}" link_top)
top_level_directory("${font_target}" font_top)
if(link_top STREQUAL font_top)
  file(RELATIVE_PATH font_link_value "${link_dir}" "${font_target}")
else()
  set(font_link_value "${font_target}")
endif()
set(font_link "${staged}/${data_rel}/datecolor/DejaVuSans.ttf")
file(MAKE_DIRECTORY "${staged}/${data_rel}/datecolor")
file(REMOVE "${font_link}")
file(CREATE_LINK "${font_link_value}" "${font_link}" SYMBOLIC)
message(STATUS "Installing: ${font_link} -> ${font_link_value}")

set(LAUNCHER "${prefix}/${bin_rel}/datecolor")
set(DATA_DIR "${prefix}/${data_rel}/datecolor")
set(desktop "${staged}/${data_rel}/applications/datecolor.desktop")
configure_file("${desktop_in}" "${desktop}" @ONLY)
message(STATUS "Installing: ${desktop}")

# Roff reads a plain '-' as a hyphen, so paths written into the manual page
# spell theirs as minus signs, and backslashes as roff's escape character.
function(roff_path path out)
  string(REPLACE "\\" "\\e" escaped "${path}")
  string(REPLACE "-" "\\-" escaped "${escaped}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# Compresses a file in place as Debian wants it: best compression, and no
# name or time stamp in the header so that the result is reproducible.
function(compress_in_place file)
  file(REMOVE "${file}.gz")
  execute_process(COMMAND "${gzip}" -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}: ${status}")
  endif()
endfunction()

# The manual page, with the paths of this installation in roff's spelling.
set(VERSION "${version}")
roff_path("${LAUNCHER}" LAUNCHER)
roff_path("${DATA_DIR}" DATA_DIR)
roff_path("${prefix}/${program_rel}/datecolor" PROGRAM)
roff_path("${prefix}/${data_rel}/applications/datecolor.desktop" DESKTOP)
roff_path("${font_target}" FONT_TARGET)
set(manual "${staged}/${man_rel}/man1/datecolor.1")
configure_file("${manual_in}" "${manual}" @ONLY)
compress_in_place("${manual}")
message(STATUS "Installing: ${manual}.gz")

list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${font_link}" "${desktop}" "${manual}.gz")

if(install_docs)
  set(changelog_copy "${staged}/${doc_rel}/changelog")
  configure_file("${changelog}" "${changelog_copy}" COPYONLY)
  compress_in_place("${changelog_copy}")
  message(STATUS "Installing: ${changelog_copy}.gz")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${changelog_copy}.gz")
endif()

# A stripped program also loses the compiler's .comment notes, which nothing
# reads at run time, as Debian's own stripping does.
if(CMAKE_INSTALL_DO_STRIP)
  set(program "${staged}/${program_rel}/datecolor")
  execute_process(COMMAND "${strip}" --remove-section=.comment --remove-section=.note "${program}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip failed on ${program}: ${status}")
  endif()
endif()
