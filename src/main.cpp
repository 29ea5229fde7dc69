// datecolor: set a date in three fields by clicking, and see its color.

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "date_fields.h"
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
constexpr int font_size = 25;

// Input drivers and the window all need a connection to the X server.
#define NEED_X "; is DISPLAY set to a running X server with OpenGL?"

// Prints one line on stderr saying what failed; start-up then gives up.
bool fail(const char *what) {
  std::fprintf(stderr, "datecolor: %s\n", what);
  return false;
}

// Explains why the font could not be loaded from the working directory.
bool fail_font() {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd))
    std::snprintf(cwd, sizeof cwd, "(unknown: %s)", std::strerror(errno));

  // Look at the file itself to tell a missing or unreadable file from one
  // that is there but is not a usable font.
  const char *why = "not a usable TrueType font";
  struct stat st;
  if (stat(font_file, &st) != 0)
    why = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    why = std::strerror(EISDIR);
  else if (access(font_file, R_OK) != 0)
    why = std::strerror(errno);

  std::fprintf(stderr,
               "datecolor: cannot load font \"%s\" from the working directory %s (%s); "
               "start datecolor in a directory that holds %s (Debian package fonts-dejavu-core)\n",
               font_file, cwd, why, font_file);
  return false;
}

// Brings up Allegro, the input drivers, the queue, the window and the font,
// in that order, and sets the fields to their initial values. On failure it
// reports what failed and returns false, leaving cleanup to shut_down.
bool start_up() {
  if (!al_init())
    return fail("cannot initialise Allegro");
  if (!al_install_keyboard())
    return fail("cannot install the keyboard driver" NEED_X);
  if (!al_install_mouse())
    return fail("cannot install the mouse driver" NEED_X);
  event_queue = al_create_event_queue();
  if (!event_queue)
    return fail("cannot create the event queue");
  display = al_create_display(display_width, display_height);
  if (!display)
    return fail("cannot open the window" NEED_X);
  if (!al_init_font_addon())
    return fail("cannot initialise the font addon");
  if (!al_init_ttf_addon())
    return fail("cannot initialise the TrueType font addon");
  font = al_load_font(font_file, font_size, 0);
  if (!font)
    return fail_font();
  if (!al_init_primitives_addon())
    return fail("cannot initialise the primitives addon");

  al_register_event_source(event_queue, al_get_keyboard_event_source());
  al_register_event_source(event_queue, al_get_mouse_event_source());
  al_register_event_source(event_queue, al_get_display_event_source(display));
  init_fields();
  return true;
}

// Takes at most one pending event, without waiting, and acts on it.
// Returns false when the event asks the program to end.
bool handle_next_event() {
  if (!al_get_next_event(event_queue, &event))
    return true;
  switch (event.type) {
  case ALLEGRO_EVENT_KEY_DOWN:
    return event.keyboard.keycode != ALLEGRO_KEY_ESCAPE;
  case ALLEGRO_EVENT_MOUSE_BUTTON_UP:
    click_x = event.mouse.x;
    click_y = event.mouse.y;
    click_button = event.mouse.button;
    return true;
  case ALLEGRO_EVENT_DISPLAY_CLOSE:
    return false;
  default:
    return true;
  }
}

// Draws a frame, takes one event and applies its click, until told to stop.
// The loop never waits: its pace is that of the display flip.
void run() {
  bool running = true;
  while (running) {
    draw_frame();
    click_button = 0;
    running = handle_next_event();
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
