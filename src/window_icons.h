// The program's icon, drawn from the menu icon's SVG at several sizes when
// the program is built.
#pragma once

#include <allegro5/allegro.h>

// Hands the window its icon at every embedded size, so the desktop can pick
// a crisp one for a title bar, a taskbar or a high-density screen.
void set_window_icons(ALLEGRO_DISPLAY *display);
