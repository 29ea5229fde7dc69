# Install-time steps that need the prefix chosen at install time
# (cmake --install --prefix, or CPack's): the font link and the menu entry.
# Expects font_target, data_rel, bin_rel and desktop_in to be set.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(staged "$ENV{DESTDIR}${prefix}")

# The program loads DejaVuSans.ttf from its working directory; link Debian's
# copy into the data directory rather than shipping another.
set(font_link "${staged}/${data_rel}/datecolor/DejaVuSans.ttf")
file(MAKE_DIRECTORY "${staged}/${data_rel}/datecolor")
file(REMOVE "${font_link}")
file(CREATE_LINK "${font_target}" "${font_link}" SYMBOLIC)
message(STATUS "Installing: ${font_link} -> ${font_target}")

set(LAUNCHER "${prefix}/${bin_rel}/datecolor")
set(DATA_DIR "${prefix}/${data_rel}/datecolor")
set(desktop "${staged}/${data_rel}/applications/datecolor.desktop")
configure_file("${desktop_in}" "${desktop}" @ONLY)
message(STATUS "Installing: ${desktop}")

list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${font_link}" "${desktop}")
