// Opening the font file safely: only a regular file that holds a scalable
// outline font (TrueType or OpenType) is accepted, and no check can block.
#pragma once

// Opens the named font file for reading and checks that it is usable.
// Returns an open descriptor, or -1 with *why set to a short reason.
int open_font_file(const char *name, const char **why);
