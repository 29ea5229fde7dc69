// Loading the font safely: only a scalable outline font (TrueType or
// OpenType) whose characters are of a sane size is accepted, so that no font
// file can make the program crash, hang or swell.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

// The largest a character may be, in ems (the font's size in pixels), in
// width and in height, each measured on its own, once rendered at the size
// asked for: counted in the whole pixels its rendering covers, exactly this
// many is accepted and one pixel more either way is not. Ordinary text
// fonts draw the program's characters within about one em.
constexpr int largest_glyph_ems = 2;

// Checks the font in the open file and loads it at size pixels per em,
// ready to draw the characters in text (UTF-8): the file must hold a
// scalable outline font in a TrueType or OpenType container, and each of
// those characters must render, no larger than largest_glyph_ems. The loader takes
// the file over, whether it succeeds or not. Returns the font, or null with
// *why set to a short reason.
ALLEGRO_FONT *load_font_file(ALLEGRO_FILE *file, const char *name, int size, const char *text,
                             const char **why);
