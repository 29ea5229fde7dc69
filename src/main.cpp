// datecolor: set a date in three fields by clicking, and see its color.

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <cstdio>

#include "date_fields.h"
#include "events.h"
#include "font_file.h"
#include "platform.h"
#include "screen.h"

// Application state, held for the whole run.
ALLEGRO_EVENT_QUEUE *event_queue;
ALLEGRO_DISPLAY *display;
ALLEGRO_FONT *font;
ALLEGRO_EVENT event;
int click_x, click_y, click_button;
float month, day, year;

namespace {

constexpr const char *font_file = "DejaVuSans.ttf";

// Room for the working directory's description, whose path takes up to 4096
// bytes, and for a whole start-up failure line around it.
constexpr size_t place_size = 4200;
constexpr size_t failure_line_size = place_size + 400;

// Reports one line saying what failed, with the platform's hint at the cause
// when the window system is involved; start-up then gives up.
bool fail(const char *what, const char *hint = "") {
  char line[failure_line_size];
  std::snprintf(line, sizeof line, "datecolor: %s%s", what, hint);
  report_failure(line);
  return false;
}

// Explains why the font could not be loaded from the working directory.
bool fail_font(const char *why) {
  char where[place_size];
  describe_working_directory(where, sizeof where);
  char line[failure_line_size];
  std::snprintf(line, sizeof line,
                "datecolor: cannot load font \"%s\" %s (%s); "
                "start datecolor in a directory that holds %s (%s)",
                font_file, where, why, font_file, font_source);
  report_failure(line);
  return false;
}

// Loads the font from the working directory at the scale's size, if the
// file is a regular file holding an outline font whose characters are of a
// sane size. Returns the font, or null with *why set to the reason.
ALLEGRO_FONT *open_font(const char **why) {
  ALLEGRO_FILE *file = open_regular_file(font_file, why);
  if (!file)
    return nullptr;
  return load_font_file(file, font_file, scaled_size(font_size), drawn_characters(), why);
}

// Loads the font for start-up, or says why it cannot.
bool load_font() {
  const char *why = nullptr;
  font = open_font(&why);
  return font || fail_font(why);
}

// Takes a new desktop scale while running: the window gets the new size,
// the font is loaded again at the new size through the same checks, and the
// next frame and click use the scale. If the font cannot be loaded again
// (its file gone since start-up), the old one stays: the text keeps its old
// size rather than the program ending.
void apply_scale(double scale) {
  if (scale == display_scale)
    return;
  display_scale = scale;
  al_resize_display(display, scaled_size(display_width), scaled_size(display_height));
  const char *why = nullptr;
  if (ALLEGRO_FONT *resized = open_font(&why)) {
    al_destroy_font(font);
    font = resized;
  }
}

// Keeps the libraries loaded by name to the system's own, arranges for a
// lost display to end the program cleanly, then brings up
// Allegro, the input drivers, the queue, the window at the desktop's scale
// (dressed for the window manager) and the font at that scale, in that
// order, and sets the fields to their initial values. On failure it reports
// what failed and returns false, leaving cleanup to shut_down.
bool start_up() {
  load_libraries_from_system_only();
  watch_display_loss();
  if (!al_init())
    return fail("cannot initialise Allegro");
  if (!al_install_keyboard())
    return fail("cannot install the keyboard driver", window_system_hint);
  if (!al_install_mouse())
    return fail("cannot install the mouse driver", window_system_hint);
  event_queue = al_create_event_queue();
  if (!event_queue)
    return fail("cannot create the event queue");
  display_scale = desktop_scale();
  display = al_create_display(scaled_size(display_width), scaled_size(display_height));
  if (!display)
    return fail("cannot open the window", window_system_hint);
  dress_window(display);
  if (!al_init_font_addon())
    return fail("cannot initialise the font addon");
  if (!al_init_ttf_addon())
    return fail("cannot initialise the TrueType font addon");
  if (!load_font())
    return false;
  if (!al_init_primitives_addon())
    return fail("cannot initialise the primitives addon");

  al_register_event_source(event_queue, al_get_keyboard_event_source());
  al_register_event_source(event_queue, al_get_mouse_event_source());
  al_register_event_source(event_queue, al_get_display_event_source(display));
  init_fields();
  return true;
}

// Takes any new desktop scale, draws a frame, takes the events up to the
// next one that acts and applies its click, until told to stop. The loop
// never waits: its pace is that of the display flip.
void run() {
  bool running = true;
  while (running) {
    if (const double scale = changed_desktop_scale())
      apply_scale(scale);
    draw_frame();
    click_button = 0;
    running = take_events();
    apply_click();
  }
}

// Releases the handles that exist: font, display, then queue. Allegro's own
// shutdown runs at process exit, registered by al_init.
void shut_down() {
  if (font)
    al_destroy_font(font);
  if (display)
    al_destroy_display(display);
  if (event_queue)
    al_destroy_event_queue(event_queue);
}

} // namespace

int main() {
  // Setup
  if (!start_up()) {
    shut_down();
    return 1;
  }

  // Main loop
  run();

  // Cleanup
  shut_down();
  return 0;
}
