// What the program needs from the system it runs on beyond Allegro: staying
// well-behaved when the display goes away, the desktop's scale, dressing the
// window for the desktop, opening a file by name, and saying in the system's
// own terms what went wrong at start-up. Each platform has one file that gives these
// (platform_x11.cpp, platform_windows.cpp); the build picks one.
#pragma once

#include <allegro5/allegro.h>
#include <cstddef>

// Keeps every library that the program, or a library it uses, loads by name
// to the system's own libraries: never a file of that name in the program's
// folder, the working folder or elsewhere on the search path. Called first,
// before anything loads a library.
void load_libraries_from_system_only();

// Makes the loss of the display end the program with one line on stderr and
// status 1, whichever thread meets it first. Called before Allegro starts.
void watch_display_loss();

// The desktop's scale for the window about to open: 1 at 96 dpi, kept
// within 1 to 4, and 1 when the desktop sets none or one that makes no sense
// (see scale_for_dpi). Called once, before the window opens; it writes
// nothing, even when no display can be reached.
double desktop_scale();

// The window's new scale, if the desktop's has changed for it since the last
// call (moved to a monitor of another density, or the user chose another
// scale), or 0 if not. The main loop asks once a pass, on its own thread,
// before it draws; the platform may note the change on any thread.
double changed_desktop_scale();

// Gives the new window the program's icons and prepares it for the desktop,
// before the first frame.
void dress_window(ALLEGRO_DISPLAY *display);

// Opens the named file, relative to the working directory, for reading in
// binary mode, if it is a regular file; the open cannot block on a pipe or a
// device. Returns the open file, or null with *why set to a short reason.
ALLEGRO_FILE *open_regular_file(const char *name, const char **why);

// Writes "from the working directory PATH" into out, in the platform's
// words, or says why the directory cannot be named.
void describe_working_directory(char *out, size_t size);

// What start-up failure lines add, in the platform's words: after a failure
// to reach the window system (input drivers, the window), its likely cause;
// and, where a font failure advises a directory that holds the font, where
// such a directory comes from.
extern const char *const window_system_hint;
extern const char *const font_source;

// Tells the user that start-up failed: the line goes to stderr, and wherever
// it would otherwise vanish with a console of the program's own, to a
// message box as well.
void report_failure(const char *line);
