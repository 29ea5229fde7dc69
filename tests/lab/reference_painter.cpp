// Paints the frame datecolor should show for one date, from the layout's
// values written out here, so that the window tests can compare the
// program's window with it pixel for pixel. Usage: reference_painter MONTH
// DAY YEAR [SCALE], in a directory holding DejaVuSans.ttf. At a SCALE other
// than 1 the window is round(480 SCALE) x round(270 SCALE), every value is
// the layout's times SCALE rounded to a whole pixel, and the font is loaded
// at round(25 SCALE). It keeps repainting until its window is closed.
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Repaints about a hundred times a second, so that the window's contents
// come back soon after anything disturbs them.
constexpr double repaint_interval = 0.01;

struct date {
  int month, day, year;
};

// Draws the whole frame for the date at scale s and presents it.
void paint(ALLEGRO_FONT *font, const date &d, double s) {
  // A layout value at the scale, to the nearest whole pixel.
  auto at = [s](double v) { return static_cast<float>(std::round(v * s)); };
  const ALLEGRO_COLOR panel = al_map_rgb(15, 30, 40);
  const ALLEGRO_COLOR accent = al_map_rgb(60, 120, 160);

  al_clear_to_color(al_map_rgb(0, 0, 0));
  al_draw_filled_rectangle(0, 0, at(240), at(270), panel);
  al_draw_text(font, accent, at(120), 0, ALLEGRO_ALIGN_CENTRE, "L or R click in field");
  al_draw_text(font, accent, 0, at(68), ALLEGRO_ALIGN_LEFT, "Month");
  al_draw_text(font, accent, 0, at(136), ALLEGRO_ALIGN_LEFT, "Day");
  al_draw_text(font, accent, 0, at(204), ALLEGRO_ALIGN_LEFT, "Year");
  al_draw_filled_rectangle(at(120), at(68), at(180), at(98), accent);
  al_draw_filled_rectangle(at(120), at(136), at(180), at(166), accent);
  al_draw_filled_rectangle(at(120), at(204), at(180), at(234), accent);
  al_draw_textf(font, panel, at(150), at(68), ALLEGRO_ALIGN_CENTRE, "%d", d.month);
  al_draw_textf(font, panel, at(150), at(136), ALLEGRO_ALIGN_CENTRE, "%d", d.day);
  al_draw_textf(font, panel, at(150), at(204), ALLEGRO_ALIGN_CENTRE, "%d", d.year);
  const ALLEGRO_COLOR swatch =
      al_map_rgb(static_cast<int>(d.month * 21.25), static_cast<int>(d.day * 8.23),
                 static_cast<int>(d.year * 2.55));
  al_draw_filled_rectangle(at(240), 0, at(479), at(269), swatch);
  al_flip_display();
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: reference_painter MONTH DAY YEAR [SCALE]\n");
    return 2;
  }
  const date d{std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3])};
  const double s = argc == 5 ? std::strtod(argv[4], nullptr) : 1;

  // The display before the font, so that the glyphs are cached in the
  // display's video bitmaps as they are in the program.
  if (!al_init()) {
    std::fprintf(stderr, "reference_painter: cannot initialise Allegro\n");
    return 1;
  }
  ALLEGRO_DISPLAY *display = al_create_display(static_cast<int>(std::lround(480 * s)),
                                               static_cast<int>(std::lround(270 * s)));
  if (!display) {
    std::fprintf(stderr, "reference_painter: cannot open the window\n");
    return 1;
  }
  ALLEGRO_FONT *font = nullptr;
  if (al_init_font_addon() && al_init_ttf_addon())
    font = al_load_font("DejaVuSans.ttf", static_cast<int>(std::lround(25 * s)), 0);
  if (!font || !al_init_primitives_addon()) {
    std::fprintf(stderr, "reference_painter: cannot load DejaVuSans.ttf or the primitives\n");
    return 1;
  }
  ALLEGRO_EVENT_QUEUE *queue = al_create_event_queue();
  al_register_event_source(queue, al_get_display_event_source(display));

  ALLEGRO_EVENT event;
  bool open = true;
  while (open) {
    paint(font, d, s);
    if (al_wait_for_event_timed(queue, &event, repaint_interval))
      open = event.type != ALLEGRO_EVENT_DISPLAY_CLOSE;
  }
  al_destroy_event_queue(queue);
  al_destroy_font(font);
  al_destroy_display(display);
  return 0;
}
