#include "window_system.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <allegro5/allegro_x.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// The icon's pixels, rendered at build time from the menu's SVG icon.
#include "window_icon.h"

namespace {

std::atomic_flag ending = ATOMIC_FLAG_INIT;

// Writes the line and ends the process at once. Xlib calls its handlers on
// whichever thread met the fault, and Allegro's event thread can meet it at
// the same time as the main thread: the first one out ends the process,
// any other waits for that. _exit skips the exit handlers, which would
// otherwise run twice at once over a connection that is gone.
[[noreturn]] void end_for_lost_display(const char *line) {
  if (ending.test_and_set())
    for (;;)
      pause();
  const ssize_t written = write(STDERR_FILENO, line, std::strlen(line));
  (void)written;
  _exit(1);
}

// The X server went away or dropped the connection.
int on_io_error(Display *) {
  end_for_lost_display("datecolor: lost the connection to the display; ending\n");
}

// A request failed: the window was destroyed under the program, or the
// server is dying. The program cannot go on drawing either way.
int on_error(Display *x, XErrorEvent *error) {
  char reason[128] = "";
  XGetErrorText(x, error->error_code, reason, sizeof reason);
  char line[256];
  std::snprintf(line, sizeof line,
                "datecolor: lost the connection to the display or its window (X error: %s); "
                "ending\n",
                reason);
  end_for_lost_display(line);
}

// Sets the window's icon from the embedded pixels, through a memory bitmap
// that is only needed until the icon is handed to the window.
void set_icon(ALLEGRO_DISPLAY *display) {
  const int old_flags = al_get_new_bitmap_flags();
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP *icon = al_create_bitmap(window_icon_size, window_icon_size);
  al_set_new_bitmap_flags(old_flags);
  if (!icon)
    return;
  ALLEGRO_LOCKED_REGION *region =
      al_lock_bitmap(icon, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
  if (region) {
    constexpr int row_bytes = window_icon_size * 4;
    for (int y = 0; y < window_icon_size; ++y)
      std::memcpy(static_cast<unsigned char *>(region->data) + y * region->pitch,
                  window_icon_rgba + y * row_bytes, row_bytes);
    al_unlock_bitmap(icon);
    al_set_display_icon(display, icon);
  }
  al_destroy_bitmap(icon);
}

// Writes the window's WM_PROTOCOLS again, naming WM_DELETE_WINDOW. Allegro
// 5.2 maps the window before it sets that property, and fluxbox reads it
// when it takes the window on but watches it for changes only a moment
// later: a write landing in between is lost, and fluxbox then kills the
// program on close instead of asking it to close. By the time
// al_create_display returns, the manager has mapped the window and so
// watches its properties, and this write reaches it. It goes through the
// X connection of the window's GL context, current in this thread, rather
// than a connection of its own.
void announce_close_protocol(ALLEGRO_DISPLAY *display) {
  Display *x = glXGetCurrentDisplay();
  if (!x)
    return;
  Atom delete_window = XInternAtom(x, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(x, static_cast<Window>(al_get_x_window_id(display)), &delete_window, 1);
  XFlush(x);
}

} // namespace

void watch_display_loss() {
  // A write to a closed connection must come back as an error that Xlib
  // reports, not as a signal that kills the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(on_io_error);
  XSetErrorHandler(on_error);
}

void dress_window(ALLEGRO_DISPLAY *display) {
  set_icon(display);
  announce_close_protocol(display);
}
