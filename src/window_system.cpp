#include "window_system.h"

#include <X11/Xlib.h>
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

} // namespace

void watch_display_loss() {
  // A write to a closed connection must come back as an error that Xlib
  // reports, not as a signal that kills the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(on_io_error);
  XSetErrorHandler(on_error);
}

void dress_window(ALLEGRO_DISPLAY *display) { set_icon(display); }
