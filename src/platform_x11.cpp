// The program's platform on Linux and other Unix systems: X11 (Xwayland
// included) through Allegro, POSIX files.
#include "platform.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <allegro5/allegro_x.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scale.h"
#include "window_icons.h"

const char *const window_system_hint = "; is DISPLAY set to a running X server with OpenGL?";
const char *const font_source = "Debian package fonts-dejavu-core";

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

void load_libraries_from_system_only() {
  // Nothing to do: the dynamic linker takes shared libraries from the
  // system's folders and never from the program's or the working one.
}

void watch_display_loss() {
  // A write to a closed connection must come back as an error that Xlib
  // reports, not as a signal that kills the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(on_io_error);
  XSetErrorHandler(on_error);
}

double desktop_scale() {
  // A connection of its own, closed before Allegro opens its own: the
  // resources are read once, at this open, as GLFW and Qt read them. A lost
  // display meanwhile meets the handlers above. No display leaves scale 1
  // and says nothing: Allegro's start-up then says what is wrong.
  Display *x = XOpenDisplay(nullptr);
  if (!x)
    return 1;
  double scale = 1;
  if (const char *resources = XResourceManagerString(x)) {
    XrmInitialize();
    if (XrmDatabase database = XrmGetStringDatabase(resources)) {
      char *type = nullptr;
      XrmValue value{};
      if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && type &&
          std::strcmp(type, "String") == 0)
        scale = scale_from_dpi(value.addr);
      XrmDestroyDatabase(database);
    }
  }
  XCloseDisplay(x);
  return scale;
}

double changed_desktop_scale() {
  // X11 desktops set Xft.dpi once for the session; the run keeps the scale
  // it started with.
  return 0;
}

void dress_window(ALLEGRO_DISPLAY *display) {
  set_window_icons(display);
  announce_close_protocol(display);
}

ALLEGRO_FILE *open_regular_file(const char *name, const char **why) {
  // O_NONBLOCK keeps a FIFO or a device under this name from blocking the
  // open; only a regular file is read, and for one the flag changes nothing.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  const char *problem = nullptr;
  if (fstat(fd, &st) != 0)
    problem = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    problem = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode))
    problem = "not a regular file";
  ALLEGRO_FILE *file = problem ? nullptr : al_fopen_fd(fd, "rb");
  if (!file) {
    if (!problem)
      problem = std::strerror(errno);
    close(fd);
    *why = problem;
  }
  return file;
}

void describe_working_directory(char *out, size_t size) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd))
    std::snprintf(out, size, "from the working directory %s", cwd);
  else if (errno == ENOENT)
    std::snprintf(out, size, "from the working directory, which has been deleted");
  else if (errno == ERANGE || errno == ENAMETOOLONG)
    std::snprintf(out, size, "from the working directory, whose path is too long to show");
  else
    std::snprintf(out, size, "from the working directory, which cannot be named (%s)",
                  std::strerror(errno));
}

void report_failure(const char *line) { std::fprintf(stderr, "%s\n", line); }
