// Drives the real datecolor window: an Xvfb of the test's own, the program
// started in a prepared working directory, XTest input and XGetImage pixels.
#pragma once

#include <X11/Xlib.h>
#include <functional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harness {

// The window's size at scale 1, the layout's size.
constexpr int width = 480;
constexpr int height = 270;
// Where the window is placed on the screen, leaving room around it for
// presses and releases beyond each of its edges.
constexpr int window_left = 80;
constexpr int window_top = 80;
// Xvfb's screen: the usual one, and one with room for the window at twice
// its size and more around it, whether placed at (window_left, window_top)
// or centred on the screen at its usual size and then doubled in place, as
// Wine's window is when its density changes.
constexpr const char *default_screen = "640x480x24";
constexpr const char *large_screen = "1920x1200x24";

// A layout length in window pixels at the scale, rounded to the nearest, as
// the window's size and the font's are.
int scaled(int layout_length, double scale);

struct rgb {
  int r, g, b;
  bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const rgb &o) const { return !(*this == o); }
};
std::string to_string(rgb c);
// How test failures print a color.
inline void PrintTo(rgb c, std::ostream *os) { *os << to_string(c); }

// A grabbed rectangle of the window, row by row.
struct image {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<rgb> pixels;
  rgb at(int px, int py) const { return pixels[(py - y) * w + (px - x)]; }
  bool operator==(const image &o) const { return w == o.w && h == o.h && pixels == o.pixels; }
};

// Where an image differs from its background: the inked pixels' bounds
// (inclusive, in window coordinates) and how many runs of inked columns,
// separated by clean ones, it holds (one per glyph for digits).
struct ink {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  int column_runs = 0;
  // Centre of the inked columns, in pixel edges: pixels x1..x2 span [x1, x2 + 1).
  double centre_x() const { return (x1 + x2 + 1) / 2.0; }
};
ink find_ink(const image &img, rgb background);

// One run of the program.
struct program {
  pid_t pid = -1;
  Window window = 0;
  std::string window_name;                              // the title to find the window by, if any
  double scale = 1;                                     // the scale it is expected to draw at
  bool place = true;                                    // moved to (window_left, window_top)
  int width = harness::width, height = harness::height; // its window's size at that scale
  std::string dir;                                      // its working directory
  bool ended = false;
  int status = -1; // once ended: its exit status, or -1 if a signal ended it
};

// Starts Xvfb on a free display, with any extra arguments (for example
// {"-extension", "GLX"}) and the screen's WIDTHxHEIGHTxDEPTH, and connects to
// it. Returns false on failure.
bool start_x(const std::vector<std::string> &extra_args = {},
             const std::string &screen = default_screen);
// Ends the programs still running and the X server, and removes the working
// directories made.
void stop_x();

// In a child process: runs the command with the environment, or ends the
// child with status 127 saying why it could not.
[[noreturn]] void exec_or_die(const std::vector<std::string> &argv,
                              const std::vector<std::string> &env);
// The test process's environment changed by the overrides, in order:
// "NAME=value" adds or replaces, a bare "NAME" removes.
std::vector<std::string> merged_env(const std::vector<std::string> &overrides);

// The ":N" name of the test's X server.
std::string display_name();
// Sets the X server's resources, as xrdb does: the root window's
// RESOURCE_MANAGER property, read by each client as it connects (for
// example "Xft.dpi:\t192\n").
void set_resources(const std::string &text);
// The harness's own connection to the test's X server.
Display *connection();
// The X server's process id.
pid_t server_pid();
// Sends the signal to the X server. If it is one that ends the server
// (SIGKILL, SIGTERM, SIGINT, SIGQUIT), waits for the server to end and drops
// the harness's connection without a word to it; stop_x then has no server to
// stop.
void kill_server(int signal);

// Every harness call that can block (an X request, a wait for a child) is
// watched: if one takes longer than the limit, the harness prints which call
// stuck and on what, kills the X server and the programs, and ends the test
// process with status 1. Xvfb gets its own, longer limit to start.
constexpr double default_call_limit = 30;
constexpr double xvfb_start_limit = 20;
void set_call_limit(double seconds);
// Runs the call under the watchdog, `what` naming it for the message: for X
// calls that code outside the harness makes on a connection of its own.
void watch(const std::string &what, const std::function<void()> &call);

// A fresh working directory holding a copy of the real font; stop_x removes it.
std::string make_workdir();
// The path of the real font the build staged, and of the program built.
std::string font_path();
std::string program_path();

// How to start the program: extra environment entries ("NAME=value" adds or
// replaces, a bare "NAME" removes), a wrapper command such as valgrind,
// command-line arguments, and the executable if not the one just built.
struct launch_options {
  std::vector<std::string> env;
  std::vector<std::string> wrapper;
  std::vector<std::string> args;
  std::string executable;
  // Preload the test shim into the program: it counts the program's flips
  // (see flips), logs its calls of al_destroy_font, al_destroy_display and
  // al_destroy_event_queue (see call_log), and, with flip_hz above 0, holds
  // each flip until the next tick of a flip_hz clock, as a display that flips
  // on its refresh does.
  bool shim = false;
  int flip_hz = 60;
  // The window's title, to tell it from other windows of its size (Wine's,
  // say); empty to take the first window of the program's size.
  std::string window_name;
  // The scale the program should draw at: its window is looked for at
  // round(480 scale) x round(270 scale).
  double scale = 1;
  // Whether wait_window moves the window to (window_left, window_top). Wine's
  // windows stay where Wine puts them: Wine 10 does not follow a move it did
  // not make itself, and would take later clicks for the place it believes
  // the window to be.
  bool place = true;
};

// Starts the program in dir, on the test's X server. Its stdout and stderr go
// to dir/stdout and dir/stderr.
program launch(const std::string &dir, const launch_options &options = {});
// Waits for the program's window, of its size at its scale, to show its
// first frame, and places it at (window_left, window_top) unless told not
// to. Returns false on time-out.
bool wait_window(program &p, double seconds = 20);
// Waits for the program to end; kills it on time-out. Returns its exit status,
// or -1 if it had to be killed or died by a signal.
int wait_exit(program &p, double seconds = 20);
// A viewable top-level window of any size with the title (a dialog's, say),
// or 0.
Window titled_window(const std::string &title);
// Whether the program has ended, collecting its exit status if it has.
bool has_ended(program &p);
// Kills the program if it is still running.
void kill_program(program &p);
// For a program launched with the shim: how many flips it has finished, and
// the destroy calls it has made, one name a line, in order.
long flips(const program &p);
std::string call_log(const program &p);
// The contents of a file in the program's working directory.
std::string read_file(const std::string &path);
// Resident memory of the running program, in KiB: now, and the most it has
// held since it started.
long resident_kib(const program &p);
long peak_resident_kib(const program &p);

// Input, in window coordinates (which may lie outside the window), taken
// from where the window is at the time.
void move(const program &p, int wx, int wy);
// Moves the pointer to a point of the screen.
void move_on_screen(int x, int y);
void press(int x_button);
void release(int x_button);
// Moves there, presses and releases the X button.
void click(const program &p, int wx, int wy, int x_button);
void key(const char *keysym_name);
// Presses or releases a key alone, for holding it.
void key_down(const char *keysym_name);
void key_up(const char *keysym_name);
// Selects the window's key events on the harness's connection too, so that
// key_events can tell which presses and releases the window received.
void watch_keys(const program &p);
// The key events the window has received since watch_keys and not yet
// reported, one a line: "press NAME" or "release NAME".
std::string key_events(const program &p);
// Asks the window to close, as a window manager's close control does.
void send_close(const program &p);

// The frame the program should show for the date at the scale, painted by
// the reference painter on the test's X server with nothing else on it;
// empty, with the painter's stderr in error, if the painter showed no window.
image reference_frame(int month, int day, int year, std::string &error, double scale = 1);

// Writes the image to a PNG file; returns whether it could.
bool write_png(const std::string &path, const image &img);

// Pixels of the window.
rgb pixel(const program &p, int wx, int wy);
image grab(const program &p, int wx, int wy, int w, int h);
// Pixels of any window on any connection (another server's, such as
// Xwayland's, too), read under the watchdog; `what` names the read for its
// message.
image grab_window(Display *x, Window window, int wx, int wy, int w, int h, const char *what);
// Polls until the pixel has the color or the time runs out; returns the last
// color seen.
rgb wait_pixel(const program &p, int wx, int wy, rgb want, double seconds = 10);

// X button numbers: Allegro's 1 (left) is X's 1, its 2 (right) is X's 3, its 3
// (middle) is X's 2; X's 8 and 9 are the extra buttons.
constexpr int x_left = 1;
constexpr int x_middle = 2;
constexpr int x_right = 3;

} // namespace harness
