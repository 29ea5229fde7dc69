// Real desktops for the window tests: a window manager on the test's Xvfb,
// or Weston with Xwayland nested in it; finding the program's window however
// it is framed; the ICCCM and EWMH messages that a pager or a manager's own
// controls send; and input and pixels on whichever X display the program is
// on.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "window_harness.h"

namespace desktop {

// Starts the window manager (openbox, fluxbox, icewm) on the test's Xvfb with
// a home directory of its own, holding any configuration it needs to start
// without putting up windows of its own, and waits until it has taken the
// screen over. Returns false if it did not within the time.
bool start_manager(const std::string &command, double seconds = 20);
// Ends the window manager, if one runs, and removes its home directory.
void stop_manager();

// Starts Weston nested in the test's Xvfb, with Xwayland, a runtime directory
// of its own, and a connection to its X display that lasts until
// stop_weston (Xwayland ends when its last client goes). Returns false if
// Weston or Xwayland did not come up within the time.
bool start_weston(double seconds = 30);
// The ":N" name of Weston's X display, and the test's connection to it.
std::string weston_display_name();
Display *weston_connection();
// What Weston and Xwayland wrote on their output and log, for failure messages.
std::string weston_output();
// Closes the connection, ends Weston and removes its runtime directory.
void stop_weston();

// The program's top-level client window on x, found by its _NET_WM_PID
// wherever the manager has put it in the window tree, or 0.
Window find_client(Display *x, pid_t pid);
// The ICCCM state the manager gives the window: NormalState, IconicState,
// or -1 when it has given none.
long wm_state(Display *x, Window w);
// A 32-bit property as numbers (empty if the window has none of that name).
std::vector<unsigned long> cardinals(Display *x, Window w, const char *property);
// Whether the window is mapped and all its ancestors are.
bool viewable(Display *x, Window w);
// The window's parent in the window tree.
Window parent_of(Display *x, Window w);
// The window's size.
void window_size(Display *x, Window w, int &width, int &height);

// Waits until the program's client window exists on x, is viewable, has the
// state the manager gives a normal window (when managed is set), and shows
// a drawn swatch; sets p.window. Returns false on time-out or if the program
// ended.
bool wait_client(Display *x, harness::program &p, bool managed, double seconds = 20);

// What wait_client found of the program's window, for failure messages.
std::string describe_client(Display *x, pid_t pid);
// The viewable windows stacked above w that overlap it, each by its name (a
// manager's frame by its client's), for failure messages; "none" if there
// are none.
std::string windows_over(Display *x, Window w);

// Messages to the root window, as a pager or a manager's controls send them.
// Minimises the window (ICCCM WM_CHANGE_STATE to IconicState).
void minimise(Display *x, Window w);
// Brings the window back and gives it the focus (_NET_ACTIVE_WINDOW).
void activate(Display *x, Window w);
// Asks the manager to close the window (_NET_CLOSE_WINDOW, as wmctrl -c).
void close_window(Display *x, Window w);
// Maximises the window both ways (_NET_WM_STATE).
void maximise(Display *x, Window w);

// Maps an unmanaged window of one color exactly over w, above everything.
Window cover(Display *x, Window w, harness::rgb color);
// Takes the covering window away again.
void uncover(Display *x, Window cover_window);

// Input through XTest at window coordinates of w, and pixels read from w.
void click(Display *x, Window w, int wx, int wy, int x_button);
// Puts the pointer over the window, then presses and releases the key.
void key(Display *x, Window w, const char *keysym_name);
harness::image grab(Display *x, Window w, int wx, int wy, int width, int height);
harness::rgb pixel(Display *x, Window w, int wx, int wy);
// The screen's pixel where the window's point (wx, wy) lies, whatever window
// shows there.
harness::rgb screen_pixel(Display *x, Window w, int wx, int wy);
// Polls until the pixel has the color or the time runs out; returns the last
// color seen.
harness::rgb wait_pixel(Display *x, Window w, int wx, int wy, harness::rgb want,
                        double seconds = 10);
// Polls until the window's whole frame (harness::width x harness::height at
// its top-left) equals want or the time runs out; returns the last seen.
harness::image wait_frame(Display *x, Window w, const harness::image &want, double seconds = 10);
// How many pixels of two same-sized images differ.
int count_differences(const harness::image &a, const harness::image &b);

// Polls the condition every few milliseconds until it holds or the time runs
// out; returns whether it held.
bool wait_for(const std::function<bool()> &condition, double seconds);

// A picture as 8-bit straight (not premultiplied) RGBA rows.
struct rgba_picture {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
};
// Runs rsvg-convert to render the SVG at size x size and reads the result.
// Returns false if either step fails.
bool render_svg(const std::string &svg, int size, rgba_picture &out);

// Compares one image of a _NET_WM_ICON property, the one whose width
// stands at icon[at], with the picture, exactly: partly transparent pixels
// travel as straight RGBA from the PNG to the property, so no
// premultiplication rounding needs allowing for. Returns "" if they are the
// same, or what differs.
std::string icon_image_differences(const std::vector<unsigned long> &icon, size_t at,
                                   const rgba_picture &picture);

} // namespace desktop
