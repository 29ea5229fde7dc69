// The least a program like datecolor must do before its first frame: start
// Allegro the same way, open the display, load the font and flip once.
// It is the baseline for start-up time and peak memory. With --draw it also
// draws one text and one filled rectangle before the flip, which shows what
// the graphics driver's first text and shape draws cost by themselves.
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <cstring>

int main(int argc, char **argv) {
  al_init();
  al_install_keyboard();
  al_install_mouse();
  ALLEGRO_EVENT_QUEUE *queue = al_create_event_queue();
  ALLEGRO_DISPLAY *display = al_create_display(480, 270);
  al_init_font_addon();
  al_init_ttf_addon();
  ALLEGRO_FONT *font = al_load_font("DejaVuSans.ttf", 25, 0);
  al_init_primitives_addon();
  if (!queue || !display || !font)
    return 1;
  al_clear_to_color(al_map_rgb(0, 0, 0));
  if (argc > 1 && std::strcmp(argv[1], "--draw") == 0) {
    al_draw_filled_rectangle(0, 0, 240, 270, al_map_rgb(15, 30, 40));
    al_draw_text(font, al_map_rgb(60, 120, 160), 0, 0, 0, "1");
  }
  al_flip_display(); // exits here under BENCH_EXIT_AFTER_FLIPS=1
  return 0;
}
