#include "desktop_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "expected_frame.h"

extern char **environ;

namespace desktop {

namespace {

using clock = std::chrono::steady_clock;

// How long a manager or Weston may take to end once told to, before it is
// killed; and how long rsvg-convert may take to render the icon.
constexpr double end_limit = 10;
constexpr double render_limit = 20;

// What Weston writes to its log once Xwayland's sockets are bound.
constexpr const char *xwayland_ready = "xserver listening on display :";

// Weston's output: the test's Xvfb is 640x480, and a window the same size
// fits on it whole.
constexpr const char *weston_width = "--width=640";
constexpr const char *weston_height = "--height=480";

// A file a manager's home directory holds before the manager starts.
struct config_file {
  const char *manager;
  const char *path; // under the home directory
  const char *text;
};

// fluxbox, started with an empty home, runs fbsetbg to set its default
// style's wallpaper; finding no program to set one with, fbsetbg puts up an
// xmessage window saying so, which on a busy machine can appear over the
// program's window in the middle of a test. "background: unset" in the
// style overlay keeps fluxbox from running fbsetbg at all. openbox and
// icewm, started bare, start no other program.
const config_file config_files[] = {
    {"fluxbox", ".fluxbox/overlay", "background: unset\n"},
};

// A process the session started, and the directory made for it.
struct child {
  pid_t pid = -1;
  std::string dir;
};

child manager_process;
child weston_process;
std::string weston_x;
Display *weston_dpy = nullptr;

// The moment `seconds` from now.
clock::time_point deadline_in(double seconds) {
  return clock::now() +
         std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
}

// The pause between two looks at something polled.
void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

// Starts the command with the environment changed by the overrides, its
// output going to the file; the child dies with the test process, so no
// server outlives a crashed test. Returns its pid, or -1.
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &overrides,
            const std::string &output) {
  std::vector<std::string> env = harness::merged_env(overrides);
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int null = open("/dev/null", O_RDONLY);
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(null, 0);
  dup2(out, 1);
  dup2(out, 2);
  harness::exec_or_die(argv, env);
}

// Collects the child if it has ended; returns whether it has.
bool has_ended(pid_t pid, int *raw = nullptr) {
  int status = 0;
  const pid_t got = waitpid(pid, &status, WNOHANG);
  if (got == pid && raw)
    *raw = status;
  return got == pid || (got < 0 && errno == ECHILD);
}

// Asks the child to end, kills it if it has not within end_limit, collects
// it and removes its directory.
void end_child(child &c) {
  if (c.pid > 0) {
    kill(c.pid, SIGTERM);
    const auto deadline = deadline_in(end_limit);
    while (!has_ended(c.pid) && clock::now() < deadline)
      pause_briefly();
    if (!has_ended(c.pid)) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, nullptr, 0);
    }
  }
  if (!c.dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(c.dir, ignored);
  }
  c = child{};
}

// A fresh directory only this user can enter.
std::string private_directory(const char *prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// Writes the configuration files the manager needs into its home; returns
// whether it could.
bool write_config(const std::string &command, const std::string &home) {
  for (const config_file &file : config_files) {
    if (command != file.manager)
      continue;
    const std::filesystem::path path = std::filesystem::path(home) / file.path;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path);
    out << file.text;
    if (error || !out.flush())
      return false;
  }
  return true;
}

// The first window of the tree under w, w included, found depth first for
// which wanted holds; or 0.
Window search_tree(Display *x, Window w, const std::function<bool(Window)> &wanted) {
  if (wanted(w))
    return w;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(x, w, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i)
      found = search_tree(x, children[i], wanted);
    XFree(children);
  }
  return found;
}

// The client window in the tree under w, the first found depth first that
// carries the WM_STATE a manager gives its clients; or 0.
Window find_managed(Display *x, Window w) {
  return search_tree(x, w, [x](Window c) { return wm_state(x, c) >= 0; });
}

// The window's WM_NAME, or an empty string.
std::string name_of(Display *x, Window w) {
  char *name = nullptr;
  if (!XFetchName(x, w, &name) || !name)
    return "";
  std::string found = name;
  XFree(name);
  return found;
}

// Where a window lies on the screen.
struct screen_area {
  int x = 0, y = 0, width = 0, height = 0;
  bool overlaps(const screen_area &o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

// Where the window lies on the screen.
screen_area area_of(Display *x, Window w) {
  XWindowAttributes wa{};
  XGetWindowAttributes(x, w, &wa);
  screen_area area;
  Window child;
  XTranslateCoordinates(x, w, DefaultRootWindow(x), 0, 0, &area.x, &area.y, &child);
  area.width = wa.width;
  area.height = wa.height;
  return area;
}

// Whether a window manager has taken the screen over: the root names a
// check window that names itself, as EWMH managers set up once they run.
bool manager_running(Display *x) {
  const std::vector<unsigned long> check =
      cardinals(x, DefaultRootWindow(x), "_NET_SUPPORTING_WM_CHECK");
  if (check.size() != 1)
    return false;
  const std::vector<unsigned long> own = cardinals(x, check[0], "_NET_SUPPORTING_WM_CHECK");
  return own.size() == 1 && own[0] == check[0];
}

// The number after "xserver listening on display :" in Weston's log, or -1.
int xwayland_number(const std::string &log) {
  const size_t at = log.find(xwayland_ready);
  if (at == std::string::npos)
    return -1;
  const char *digits = log.c_str() + at + std::strlen(xwayland_ready);
  return std::isdigit(static_cast<unsigned char>(*digits)) ? std::atoi(digits) : -1;
}

// Whether the process has ended, without collecting it: a child the harness
// launched is the harness's to reap.
bool process_gone(pid_t pid) {
  std::string stat = harness::read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t close_paren = stat.rfind(')');
  return close_paren == std::string::npos || close_paren + 2 >= stat.size() ||
         stat[close_paren + 2] == 'Z';
}

// Sends a 32-bit client message about w to the root window, where window
// managers listen for them.
void send_to_root(Display *x, Window w, const char *type, const std::vector<long> &data) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(x, type, False);
  ev.xclient.format = 32;
  for (size_t i = 0; i < data.size() && i < 5; ++i)
    ev.xclient.data.l[i] = data[i];
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &ev);
  XSync(x, False);
}

// The source field EWMH messages carry: 2 says a pager or similar tool.
constexpr long source_pager = 2;

// Searches the tree under w for the window carrying the pid in _NET_WM_PID.
Window search_pid(Display *x, Window w, pid_t pid) {
  return search_tree(x, w, [x, pid](Window c) {
    const std::vector<unsigned long> owner = cardinals(x, c, "_NET_WM_PID");
    return owner.size() == 1 && owner[0] == static_cast<unsigned long>(pid);
  });
}

} // namespace

bool wait_for(const std::function<bool()> &condition, double seconds) {
  const auto deadline = deadline_in(seconds);
  for (;;) {
    if (condition())
      return true;
    if (clock::now() >= deadline)
      return false;
    pause_briefly();
  }
}

bool start_manager(const std::string &command, double seconds) {
  manager_process.dir = private_directory("datecolor-wm");
  if (manager_process.dir.empty())
    return false;
  const std::string home = manager_process.dir;
  if (!write_config(command, home))
    return false;
  manager_process.pid =
      spawn({command},
            {"DISPLAY=" + harness::display_name(), "HOME=" + home, "XDG_CONFIG_HOME=" + home,
             "XDG_CACHE_HOME=" + home, "XDG_DATA_HOME=" + home, "XDG_CONFIG_DIRS"},
            home + "/output");
  if (manager_process.pid < 0)
    return false;
  Display *x = harness::connection();
  bool running = false;
  wait_for(
      [&] {
        if (has_ended(manager_process.pid)) {
          manager_process.pid = -1;
          return true;
        }
        running = manager_running(x);
        return running;
      },
      seconds);
  return running;
}

void stop_manager() { end_child(manager_process); }

bool start_weston(double seconds) {
  weston_process.dir = private_directory("datecolor-weston");
  if (weston_process.dir.empty())
    return false;
  const std::string dir = weston_process.dir;
  const std::string log = dir + "/weston.log";
  weston_process.pid =
      spawn({"weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland", weston_width,
             weston_height, "--idle-time=0", "--socket=datecolor-test", "--log=" + log},
            {"DISPLAY=" + harness::display_name(), "XDG_RUNTIME_DIR=" + dir, "HOME=" + dir,
             "WAYLAND_DISPLAY", "WAYLAND_SOCKET"},
            dir + "/output");
  if (weston_process.pid < 0)
    return false;
  const auto deadline = deadline_in(seconds);
  auto time_left = [&] { return std::chrono::duration<double>(deadline - clock::now()).count(); };
  // Weston names Xwayland's display once its sockets are bound; Xwayland
  // itself starts when the first client connects, and the connection waits
  // for it.
  auto weston_ended = [] {
    if (!has_ended(weston_process.pid))
      return false;
    weston_process.pid = -1;
    return true;
  };
  int number = -1;
  wait_for(
      [&] {
        number = xwayland_number(harness::read_file(log));
        return number >= 0 || weston_ended();
      },
      time_left());
  if (number < 0)
    return false;
  weston_x = ":" + std::to_string(number);
  wait_for(
      [&] {
        weston_dpy = XOpenDisplay(weston_x.c_str());
        return weston_dpy != nullptr || weston_ended();
      },
      time_left());
  if (!weston_dpy)
    return false;
  int ev, err, major, minor;
  return XTestQueryExtension(weston_dpy, &ev, &err, &major, &minor);
}

std::string weston_display_name() { return weston_x; }

Display *weston_connection() { return weston_dpy; }

std::string weston_output() {
  return harness::read_file(weston_process.dir + "/output") +
         harness::read_file(weston_process.dir + "/weston.log");
}

void stop_weston() {
  // Closed first: once Weston has gone, the connection would be broken.
  if (weston_dpy)
    XCloseDisplay(weston_dpy);
  weston_dpy = nullptr;
  weston_x.clear();
  end_child(weston_process);
}

Window find_client(Display *x, pid_t pid) { return search_pid(x, DefaultRootWindow(x), pid); }

std::vector<unsigned long> cardinals(Display *x, Window w, const char *property) {
  // Far more than any property read here holds (an icon of 256x256).
  constexpr long most_longs = 1 << 17;
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(x, w, XInternAtom(x, property, False), 0, most_longs, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items over as longs.
    const long *items = reinterpret_cast<const long *>(data);
    for (unsigned long i = 0; i < count; ++i)
      out.push_back(static_cast<unsigned long>(items[i]) & 0xffffffffUL);
  }
  if (data)
    XFree(data);
  return out;
}

long wm_state(Display *x, Window w) {
  const std::vector<unsigned long> state = cardinals(x, w, "WM_STATE");
  return state.empty() ? -1 : static_cast<long>(state[0]);
}

bool viewable(Display *x, Window w) {
  XWindowAttributes wa;
  return XGetWindowAttributes(x, w, &wa) && wa.map_state == IsViewable;
}

Window parent_of(Display *x, Window w) {
  Window root, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x, w, &root, &parent, &children, &count) && children)
    XFree(children);
  return parent;
}

void window_size(Display *x, Window w, int &width, int &height) {
  XWindowAttributes wa{};
  XGetWindowAttributes(x, w, &wa);
  width = wa.width;
  height = wa.height;
}

bool wait_client(Display *x, harness::program &p, bool managed, double seconds) {
  return wait_for(
             [&] {
               if (process_gone(p.pid))
                 return true;
               p.window = find_client(x, p.pid);
               if (!p.window || !viewable(x, p.window))
                 return false;
               if (managed && wm_state(x, p.window) != NormalState)
                 return false;
               // The swatch is never black, so a non-black pixel there is a
               // drawn frame.
               const harness::rgb c = pixel(x, p.window, expected::swatch_x, expected::swatch_y);
               return c.r > 0 || c.g > 0 || c.b > 0;
             },
             seconds) &&
         !process_gone(p.pid);
}

std::string describe_client(Display *x, pid_t pid) {
  const Window w = find_client(x, pid);
  if (!w)
    return "no window carries _NET_WM_PID " + std::to_string(pid);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", w);
  return std::string("window ") + id + (viewable(x, w) ? ", viewable" : ", not viewable") +
         ", WM_STATE " + std::to_string(wm_state(x, w)) +
         (parent_of(x, w) == DefaultRootWindow(x) ? ", a child of the root" : ", in a frame") +
         ", swatch " + harness::to_string(pixel(x, w, expected::swatch_x, expected::swatch_y));
}

std::string windows_over(Display *x, Window w) {
  const Window root = DefaultRootWindow(x);
  Window top = w;
  for (Window up = parent_of(x, top); up && up != root; up = parent_of(x, top))
    top = up;
  const screen_area area = area_of(x, w);
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  std::string names;
  if (!XQueryTree(x, root, &root_return, &parent, &children, &count))
    return "unknown";
  // The root's children come bottom first.
  bool above = false;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == top) {
      above = true;
      continue;
    }
    if (!above || !viewable(x, children[i]))
      continue;
    if (!area.overlaps(area_of(x, children[i])))
      continue;
    const Window client = find_managed(x, children[i]);
    const std::string name = name_of(x, client ? client : children[i]);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", children[i]);
    names += (names.empty() ? "" : ", ") + (name.empty() ? std::string(id) : "\"" + name + "\"");
  }
  XFree(children);
  return names.empty() ? "none" : names;
}

void minimise(Display *x, Window w) { send_to_root(x, w, "WM_CHANGE_STATE", {IconicState}); }

void activate(Display *x, Window w) {
  send_to_root(x, w, "_NET_ACTIVE_WINDOW", {source_pager, CurrentTime, 0});
}

void close_window(Display *x, Window w) {
  send_to_root(x, w, "_NET_CLOSE_WINDOW", {CurrentTime, source_pager});
}

void maximise(Display *x, Window w) {
  constexpr long add = 1;
  send_to_root(x, w, "_NET_WM_STATE",
               {add, static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
                source_pager});
}

Window cover(Display *x, Window w, harness::rgb color) {
  int rx = 0, ry = 0, width = 0, height = 0;
  Window child;
  XTranslateCoordinates(x, w, DefaultRootWindow(x), 0, 0, &rx, &ry, &child);
  window_size(x, w, width, height);
  // A window the manager leaves alone, so it lands exactly where asked.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = (static_cast<unsigned long>(color.r) << 16) |
                                (static_cast<unsigned long>(color.g) << 8) |
                                static_cast<unsigned long>(color.b);
  const Window c =
      XCreateWindow(x, DefaultRootWindow(x), rx, ry, width, height, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(x, c);
  XSync(x, False);
  return c;
}

void uncover(Display *x, Window cover_window) {
  XDestroyWindow(x, cover_window);
  XSync(x, False);
}

void click(Display *x, Window w, int wx, int wy, int x_button) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(x, w, DefaultRootWindow(x), wx, wy, &rx, &ry, &child);
  XTestFakeMotionEvent(x, -1, rx, ry, CurrentTime);
  XTestFakeButtonEvent(x, x_button, True, CurrentTime);
  XTestFakeButtonEvent(x, x_button, False, CurrentTime);
  XSync(x, False);
}

void key(Display *x, Window w, const char *keysym_name) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(x, w, DefaultRootWindow(x), harness::width / 2, harness::height / 2, &rx,
                        &ry, &child);
  XTestFakeMotionEvent(x, -1, rx, ry, CurrentTime);
  const KeyCode code = XKeysymToKeycode(x, XStringToKeysym(keysym_name));
  XTestFakeKeyEvent(x, code, True, CurrentTime);
  XTestFakeKeyEvent(x, code, False, CurrentTime);
  XSync(x, False);
}

harness::image grab(Display *x, Window w, int wx, int wy, int width, int height) {
  return harness::grab_window(x, w, wx, wy, width, height, "XGetImage on a desktop window");
}

harness::rgb pixel(Display *x, Window w, int wx, int wy) {
  return grab(x, w, wx, wy, 1, 1).pixels[0];
}

harness::rgb screen_pixel(Display *x, Window w, int wx, int wy) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(x, w, DefaultRootWindow(x), wx, wy, &rx, &ry, &child);
  return pixel(x, DefaultRootWindow(x), rx, ry);
}

harness::rgb wait_pixel(Display *x, Window w, int wx, int wy, harness::rgb want, double seconds) {
  harness::rgb seen{};
  wait_for(
      [&] {
        seen = pixel(x, w, wx, wy);
        return seen == want;
      },
      seconds);
  return seen;
}

harness::image wait_frame(Display *x, Window w, const harness::image &want, double seconds) {
  harness::image seen;
  wait_for(
      [&] {
        seen = grab(x, w, 0, 0, harness::width, harness::height);
        return seen == want;
      },
      seconds);
  return seen;
}

int count_differences(const harness::image &a, const harness::image &b) {
  if (a.pixels.size() != b.pixels.size())
    return static_cast<int>(std::max(a.pixels.size(), b.pixels.size()));
  int differing = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    differing += a.pixels[i] != b.pixels[i];
  return differing;
}

bool render_svg(const std::string &svg, int size, rgba_picture &out) {
  const std::string dir = private_directory("datecolor-icon");
  if (dir.empty())
    return false;
  const std::string png = dir + "/icon.png";
  const pid_t pid =
      spawn({RSVG_CONVERT, "-w", std::to_string(size), "-h", std::to_string(size), "-o", png, svg},
            {}, dir + "/output");
  int raw = -1;
  const bool rendered = pid > 0 && wait_for([&] { return has_ended(pid, &raw); }, render_limit) &&
                        WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
  if (pid > 0 && !rendered) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  bool read = false;
  if (rendered) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, png.c_str())) {
      // Straight RGBA, as the PNG stores it.
      image.format = PNG_FORMAT_RGBA;
      out.pixels.resize(PNG_IMAGE_SIZE(image));
      read = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr);
      out.width = static_cast<int>(image.width);
      out.height = static_cast<int>(image.height);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return read;
}

std::string icon_image_differences(const std::vector<unsigned long> &icon, size_t at,
                                   const rgba_picture &picture) {
  const int size = picture.width;
  if (at + 2 + static_cast<size_t>(size) * size > icon.size() ||
      icon[at] != static_cast<unsigned long>(size) ||
      icon[at + 1] != static_cast<unsigned long>(size))
    return "no " + std::to_string(size) + " px image there";
  int differing = 0, first_at = -1;
  for (int i = 0; i < size * size; ++i) {
    const unsigned long argb = icon[at + 2 + i];
    const unsigned char *want = &picture.pixels[4 * i];
    const bool same = ((argb >> 16) & 0xff) == want[0] && ((argb >> 8) & 0xff) == want[1] &&
                      (argb & 0xff) == want[2] && ((argb >> 24) & 0xff) == want[3];
    if (!same && differing++ == 0)
      first_at = i;
  }
  if (differing == 0)
    return "";
  return std::to_string(differing) + " pixels differ, the first at x " +
         std::to_string(first_at % size) + ", y " + std::to_string(first_at / size);
}

} // namespace desktop
