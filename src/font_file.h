// Opening the font file safely: only a regular file that holds a scalable
// outline font (TrueType or OpenType) is accepted, and no check can block.
#pragma once

#include <allegro5/allegro.h>

// Opens the named font file for reading and checks that it is usable.
// Returns the open file at its start, or null with *why set to a short
// reason.
ALLEGRO_FILE *open_font_file(const char *name, const char **why);
