// The state the program's entry module owns; here the tests own it, so the
// field and color code can run without the program's main.
#include <allegro5/allegro_font.h>

ALLEGRO_FONT *font;
int click_x, click_y, click_button;
float month, day, year;
