// What the program does with the X window system beyond Allegro's own
// handling: ending cleanly when the display goes away, and dressing the
// window for the desktop it runs on.
#pragma once

#include <allegro5/allegro.h>

// Makes the loss of the X connection or of the window end the program with
// one line on stderr and status 1, whichever thread meets it first.
void watch_display_loss();

// Gives the new window the program's icon and prepares it for window
// managers, before the first frame.
void dress_window(ALLEGRO_DISPLAY *display);
