#include "window_harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <png.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char **environ;

namespace harness {

namespace {

Display *dpy;
pid_t xvfb_pid = -1;
int display_number = -1;
std::vector<pid_t> launched;
std::vector<std::string> workdirs;

using clock = std::chrono::steady_clock;

clock::time_point deadline_in(double seconds) {
  return clock::now() +
         std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
}

// How long a child may take to end once told to, before it is killed.
constexpr double child_end_limit = 10;

// The watchdog. While a call that can block is under way (an X request
// against a stuck server, a wait for a child), it names that call and a
// deadline; if the call outlasts its deadline, the watchdog says which call
// stuck, kills the X server and the programs, and ends the test process with
// status 1, so that a stuck test fails at once and says where.
// watch_mutex also guards xvfb_pid and launched, which the watchdog reads.
// The condition variable is never destroyed: the watchdog's thread waits on
// it for the life of the process, and destroying it at exit would wait for
// that thread for ever.
std::mutex watch_mutex;
std::condition_variable &watch_wake = *new std::condition_variable;
std::string watched_call; // empty while no call is watched
clock::time_point watch_deadline;
double call_limit = default_call_limit;

// Kills the X server and the programs, removes the working directories, and
// ends the test process with status 1. The caller holds watch_mutex; the main
// thread is inside the watched call, so it does not touch workdirs meanwhile.
[[noreturn]] void end_test_process() {
  for (pid_t pid : launched)
    kill(pid, SIGKILL);
  if (xvfb_pid > 0)
    kill(xvfb_pid, SIGKILL);
  std::error_code ignored;
  for (const std::string &dir : workdirs)
    std::filesystem::remove_all(dir, ignored);
  std::fflush(stderr);
  _exit(1);
}

// The watchdog's thread: sleeps until a watched call's deadline and ends the
// test process if the call is still under way then.
void watch() {
  std::unique_lock<std::mutex> lock(watch_mutex);
  for (;;) {
    if (watched_call.empty()) {
      watch_wake.wait(lock);
    } else if (clock::now() >= watch_deadline) {
      std::fprintf(stderr, "harness: %s did not return within %g s\n", watched_call.c_str(),
                   call_limit);
      end_test_process();
    } else {
      watch_wake.wait_until(lock, watch_deadline);
    }
  }
}

// Watches one call that can block, for as long as it lives. `what` names the
// call and what it acts on, as the watchdog's message will say it.
class watched {
public:
  explicit watched(std::string what) {
    static std::once_flag started;
    std::call_once(started, [] { std::thread(watch).detach(); });
    std::lock_guard<std::mutex> lock(watch_mutex);
    outer_call_ = std::move(watched_call);
    outer_deadline_ = watch_deadline;
    watched_call = std::move(what);
    watch_deadline = deadline_in(call_limit);
    watch_wake.notify_one();
  }
  ~watched() {
    std::lock_guard<std::mutex> lock(watch_mutex);
    watched_call = std::move(outer_call_);
    watch_deadline = outer_deadline_;
    watch_wake.notify_one();
  }
  watched(const watched &) = delete;
  watched &operator=(const watched &) = delete;

private:
  std::string outer_call_;
  clock::time_point outer_deadline_;
};

// Xlib calls this when the connection to the X server breaks (the server
// died or closed it); Xlib's own handler would end the process with no word
// of where. Says which call met it and ends the test process.
int lost_connection(Display *) {
  std::lock_guard<std::mutex> lock(watch_mutex);
  std::fprintf(stderr, "harness: lost the connection to the X server :%d during %s\n",
               display_number,
               watched_call.empty() ? "a call the harness does not watch" : watched_call.c_str());
  end_test_process();
}

// Waits for a child to end, for at most `seconds`; returns whether it ended,
// with its raw wait status in *raw if given.
bool wait_child(pid_t pid, double seconds, int *raw = nullptr) {
  const auto deadline = deadline_in(seconds);
  for (;;) {
    const pid_t got = waitpid(pid, raw, WNOHANG);
    if (got == pid || (got < 0 && errno != EINTR))
      return got == pid;
    if (clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Kills a child and collects it; a child that does not go even then (stuck in
// the kernel) is reported by the watchdog.
void kill_and_reap(pid_t pid, const char *what, int *raw = nullptr) {
  kill(pid, SIGKILL);
  watched w(std::string("waitpid for ") + what + " (pid " + std::to_string(pid) +
            ") after SIGKILL");
  while (waitpid(pid, raw, 0) < 0 && errno == EINTR) {
  }
}

void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// X errors (for example reading a window that has just closed) are expected
// while a program starts and ends; the calls that meet them report failure.
int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// In a child process: die with the test process, so no server or program
// outlives a crashed test.
void die_with_parent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// A point of the swatch, in layout pixels, where a drawn frame shows.
constexpr int swatch_probe_x = 300;
constexpr int swatch_probe_y = 100;

// The files in a program's working directory where the shim counts flips
// and logs calls.
constexpr const char *flip_counter_file = "/flips";
constexpr const char *call_log_file = "/calls";

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __asan_init();
#endif

// What LD_PRELOAD must hold to load the shim. In the sanitizer build the
// program links ASan's runtime, which insists on coming first among the
// loaded libraries, so it is preloaded ahead of the shim.
std::string shim_preload() {
  std::string preload = TEST_SHIM;
#if defined(__SANITIZE_ADDRESS__)
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&__asan_init), &info) && info.dli_fname)
    preload = std::string(info.dli_fname) + " " + preload;
#endif
  return preload;
}

rgb decode(XImage *img, unsigned long p) {
  auto channel = [p](unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<int>((p >> shift) & mask);
  };
  return {channel(img->red_mask), channel(img->green_mask), channel(img->blue_mask)};
}

// Records that the program has ended with the raw wait status, and stops
// tracking it.
void ended(program &p, int raw) {
  p.ended = true;
  p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::lock_guard<std::mutex> lock(watch_mutex);
  launched.erase(std::remove(launched.begin(), launched.end(), p.pid), launched.end());
}

// Collects the program's exit status if it has ended; returns whether it has.
bool reap(program &p) {
  int raw = 0;
  if (!p.ended && waitpid(p.pid, &raw, WNOHANG) == p.pid)
    ended(p, raw);
  return p.ended;
}

// Whether the window's title is the name. The title's bytes are compared
// whatever its encoding (Wine writes it as compound text), which for a
// plain ASCII name is the same in every one.
bool titled(Window w, const std::string &name) {
  XTextProperty title{};
  const bool same = XGetWMName(dpy, w, &title) && title.value && title.format == 8 &&
                    name == std::string(reinterpret_cast<char *>(title.value), title.nitems);
  if (title.value)
    XFree(title.value);
  return same;
}

// The first viewable top-level window for which wanted holds, or 0.
Window find_top_level(const std::function<bool(Window, const XWindowAttributes &)> &wanted) {
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  watched w("XQueryTree and XGetWindowAttributes on the windows of " + display_name());
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes wa;
      if (XGetWindowAttributes(dpy, children[i], &wa) && wa.map_state == IsViewable &&
          wanted(children[i], wa))
        found = children[i];
    }
    XFree(children);
  }
  return found;
}

// The program's top-level window, once it is mapped and of the program's
// size (and title, where one is looked for), or 0.
Window find_window(const program &p) {
  return find_top_level([&](Window w, const XWindowAttributes &wa) {
    return wa.width == p.width && wa.height == p.height &&
           (p.window_name.empty() || titled(w, p.window_name));
  });
}

// Where the program's window's top-left corner is on the screen:
// (window_left, window_top) until its window is found.
std::pair<int, int> window_origin(const program &p) {
  if (!p.window)
    return {window_left, window_top};
  int x = window_left, y = window_top;
  Window child;
  watched w("XTranslateCoordinates on the program's window");
  XTranslateCoordinates(dpy, p.window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  return {x, y};
}

} // namespace

void exec_or_die(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
  std::vector<char *> args, envp;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string &e : env)
    envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  execvpe(args[0], args.data(), envp.data());
  std::fprintf(stderr, "harness: cannot run %s: %s\n", args[0], std::strerror(errno));
  _exit(127);
}

// The test process's environment changed by the overrides, in order:
// "NAME=value" adds or replaces, a bare "NAME" removes.
std::vector<std::string> merged_env(const std::vector<std::string> &overrides) {
  auto name_of = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e)
    env.push_back(*e);
  for (const std::string &o : overrides) {
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string &e) { return name_of(e) == name_of(o); }),
              env.end());
    if (o.find('=') != std::string::npos)
      env.push_back(o);
  }
  return env;
}

std::string to_string(rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

std::string display_name() { return ":" + std::to_string(display_number); }

int scaled(int layout_length, double scale) {
  return static_cast<int>(std::lround(layout_length * scale));
}

void set_resources(const std::string &text) {
  watched w("XChangeProperty (RESOURCE_MANAGER) on the root window of " + display_name());
  XChangeProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(text.data()),
                  static_cast<int>(text.size()));
  XSync(dpy, False);
}

Display *connection() { return dpy; }

pid_t server_pid() { return xvfb_pid; }

void kill_server(int signal) {
  if (xvfb_pid <= 0)
    return;
  kill(xvfb_pid, signal);
  if (signal != SIGKILL && signal != SIGTERM && signal != SIGINT && signal != SIGQUIT)
    return;
  if (!wait_child(xvfb_pid, child_end_limit))
    kill_and_reap(xvfb_pid, "Xvfb");
  {
    std::lock_guard<std::mutex> lock(watch_mutex);
    xvfb_pid = -1;
  }
  // Closing the connection would talk to the server and meet the broken
  // connection; it is kept, unused and still reachable, until the process ends.
  static std::vector<Display *> abandoned;
  abandoned.push_back(dpy);
  dpy = nullptr;
}

void set_call_limit(double seconds) {
  std::lock_guard<std::mutex> lock(watch_mutex);
  call_limit = seconds;
}

void watch(const std::string &what, const std::function<void()> &call) {
  watched w(what);
  call();
}

std::string font_path() { return STAGED_FONT; }
std::string program_path() { return DATECOLOR_EXE; }

bool start_x(const std::vector<std::string> &extra_args, const std::string &screen) {
  int fds[2];
  if (pipe(fds) != 0)
    return false;
  const pid_t pid = fork();
  if (pid == 0) {
    die_with_parent();
    close(fds[0]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<std::string> argv{
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
        "-ac",  "-noreset"};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    exec_or_die(argv, merged_env({}));
  }
  {
    std::lock_guard<std::mutex> lock(watch_mutex);
    xvfb_pid = pid;
  }
  close(fds[1]);
  // Xvfb writes its display number to the pipe once it accepts clients.
  std::string number;
  const auto deadline = deadline_in(xvfb_start_limit);
  pollfd pfd{fds[0], POLLIN, 0};
  char ch;
  for (auto now = clock::now(); now < deadline; now = clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (poll(&pfd, 1, static_cast<int>(left.count()) + 1) <= 0 || read(fds[0], &ch, 1) != 1 ||
        ch == '\n')
      break;
    number += ch;
  }
  close(fds[0]);
  if (number.empty())
    return false;
  display_number = std::atoi(number.c_str());
  XSetErrorHandler(ignore_x_error);
  XSetIOErrorHandler(lost_connection);
  watched w("XOpenDisplay and XTestQueryExtension on " + display_name());
  dpy = XOpenDisplay(display_name().c_str());
  int ev, err, major, minor;
  return dpy && XTestQueryExtension(dpy, &ev, &err, &major, &minor);
}

void stop_x() {
  std::vector<pid_t> programs;
  {
    std::lock_guard<std::mutex> lock(watch_mutex);
    programs = launched;
  }
  for (pid_t pid : programs)
    kill_and_reap(pid, "a program");
  {
    std::lock_guard<std::mutex> lock(watch_mutex);
    launched.clear();
  }
  for (const std::string &dir : workdirs)
    std::filesystem::remove_all(dir);
  workdirs.clear();
  if (dpy) {
    watched w("XCloseDisplay on " + display_name());
    XCloseDisplay(dpy);
  }
  dpy = nullptr;
  if (xvfb_pid > 0) {
    // A stopped server would hold SIGTERM until continued.
    kill(xvfb_pid, SIGTERM);
    kill(xvfb_pid, SIGCONT);
    if (!wait_child(xvfb_pid, child_end_limit))
      kill_and_reap(xvfb_pid, "Xvfb");
  }
  std::lock_guard<std::mutex> lock(watch_mutex);
  xvfb_pid = -1;
}

std::string make_workdir() {
  char tmpl[] = "/tmp/datecolor-test-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  workdirs.push_back(dir);
  std::ifstream src(font_path(), std::ios::binary);
  std::ofstream dst(dir + "/DejaVuSans.ttf", std::ios::binary);
  dst << src.rdbuf();
  return dir;
}

program launch(const std::string &dir, const launch_options &options) {
  program p;
  p.dir = dir;
  p.window_name = options.window_name;
  p.scale = options.scale;
  p.place = options.place;
  p.width = scaled(width, options.scale);
  p.height = scaled(height, options.scale);
  std::vector<std::string> overrides{"DISPLAY=" + display_name()};
#ifdef SANITIZED_GL_ENV
  overrides.push_back(SANITIZED_GL_ENV);
#endif
  if (options.shim) {
    overrides.push_back("LD_PRELOAD=" + shim_preload());
    overrides.push_back("TEST_SHIM_FLIP_HZ=" + std::to_string(options.flip_hz));
    overrides.push_back("TEST_SHIM_FLIP_COUNTER=" + dir + flip_counter_file);
    overrides.push_back("TEST_SHIM_CALL_LOG=" + dir + call_log_file);
  }
  overrides.insert(overrides.end(), options.env.begin(), options.env.end());
  std::vector<std::string> argv = options.wrapper;
  argv.push_back(options.executable.empty() ? program_path() : options.executable);
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  p.pid = fork();
  if (p.pid == 0) {
    die_with_parent();
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    int null = open("/dev/null", O_RDONLY);
    int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    exec_or_die(argv, merged_env(overrides));
  }
  std::lock_guard<std::mutex> lock(watch_mutex);
  launched.push_back(p.pid);
  return p;
}

bool wait_window(program &p, double seconds) {
  const auto deadline = deadline_in(seconds);
  while (clock::now() < deadline && !(p.window = find_window(p))) {
    if (reap(p))
      return false;
    pause_briefly();
  }
  if (!p.window)
    return false;
  // The swatch is never black, so a non-black pixel there is a drawn frame.
  const int swatch_x = scaled(swatch_probe_x, p.scale), swatch_y = scaled(swatch_probe_y, p.scale);
  // The window is moved again while it is elsewhere: a window placed by
  // someone else may be put back where they want it once more after mapping.
  while (clock::now() < deadline) {
    const auto [rx, ry] = window_origin(p);
    if (p.place && (rx != window_left || ry != window_top)) {
      watched w("XMoveWindow on the program's window");
      XMoveWindow(dpy, p.window, window_left, window_top);
      XSync(dpy, False);
    } else if (rgb c = pixel(p, swatch_x, swatch_y); c != rgb{0, 0, 0} && c.r >= 0) {
      return true;
    }
    pause_briefly();
  }
  return false;
}

int wait_exit(program &p, double seconds) {
  const auto deadline = deadline_in(seconds);
  while (!reap(p) && clock::now() < deadline)
    pause_briefly();
  if (p.ended)
    return p.status;
  kill_program(p);
  return -1;
}

bool has_ended(program &p) { return reap(p); }

Window titled_window(const std::string &title) {
  return find_top_level([&](Window w, const XWindowAttributes &) { return titled(w, title); });
}

void kill_program(program &p) {
  if (p.ended)
    return;
  int raw = 0;
  kill_and_reap(p.pid, "the program", &raw);
  ended(p, raw);
}

long flips(const program &p) {
  const std::string bytes = read_file(p.dir + flip_counter_file);
  long count = 0;
  if (bytes.size() >= sizeof count)
    std::memcpy(&count, bytes.data(), sizeof count);
  return count;
}

std::string call_log(const program &p) { return read_file(p.dir + call_log_file); }

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A memory figure of the running program from its status file, in KiB.
static long status_kib(const program &p, const char *field) {
  std::ifstream in("/proc/" + std::to_string(p.pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0)
      return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

long resident_kib(const program &p) { return status_kib(p, "VmRSS:"); }

long peak_resident_kib(const program &p) { return status_kib(p, "VmHWM:"); }

void move(const program &p, int wx, int wy) {
  const auto [x, y] = window_origin(p);
  move_on_screen(x + wx, y + wy);
}

void move_on_screen(int x, int y) {
  watched w("XTestFakeMotionEvent and XSync on " + display_name());
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XSync(dpy, False);
}

void press(int x_button) {
  watched w("XTestFakeButtonEvent (press) and XSync on " + display_name());
  XTestFakeButtonEvent(dpy, x_button, True, CurrentTime);
  XSync(dpy, False);
}

void release(int x_button) {
  watched w("XTestFakeButtonEvent (release) and XSync on " + display_name());
  XTestFakeButtonEvent(dpy, x_button, False, CurrentTime);
  XSync(dpy, False);
}

void click(const program &p, int wx, int wy, int x_button) {
  move(p, wx, wy);
  press(x_button);
  release(x_button);
}

void key(const char *keysym_name) {
  key_down(keysym_name);
  key_up(keysym_name);
}

void key_down(const char *keysym_name) {
  watched w("XTestFakeKeyEvent (press) and XSync on " + display_name());
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XStringToKeysym(keysym_name)), True, CurrentTime);
  XSync(dpy, False);
}

void key_up(const char *keysym_name) {
  watched w("XTestFakeKeyEvent (release) and XSync on " + display_name());
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XStringToKeysym(keysym_name)), False, CurrentTime);
  XSync(dpy, False);
}

void watch_keys(const program &p) {
  watched w("XSelectInput on the program's window");
  XSelectInput(dpy, p.window, KeyPressMask | KeyReleaseMask);
  XSync(dpy, False);
}

std::string key_events(const program &p) {
  watched w("XSync and XCheckWindowEvent on the program's window");
  XSync(dpy, False);
  std::string events;
  XEvent ev;
  while (XCheckWindowEvent(dpy, p.window, KeyPressMask | KeyReleaseMask, &ev)) {
    const char *name = XKeysymToString(XLookupKeysym(&ev.xkey, 0));
    events += ev.type == KeyPress ? "press " : "release ";
    events += name ? name : "?";
    events += "\n";
  }
  return events;
}

void send_close(const program &p) {
  watched w("XSendEvent (WM_DELETE_WINDOW) on the program's window");
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = p.window;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, p.window, False, NoEventMask, &ev);
  XSync(dpy, False);
}

image grab_window(Display *x, Window window, int wx, int wy, int w, int h, const char *what) {
  image out;
  out.x = wx, out.y = wy, out.w = w, out.h = h;
  XImage *img;
  {
    watched guard(what);
    img = XGetImage(x, window, wx, wy, w, h, AllPlanes, ZPixmap);
  }
  if (!img) {
    out.pixels.assign(static_cast<size_t>(w) * h, rgb{-1, -1, -1});
    return out;
  }
  out.pixels.reserve(static_cast<size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      out.pixels.push_back(decode(img, XGetPixel(img, i, j)));
  XDestroyImage(img);
  return out;
}

image grab(const program &p, int wx, int wy, int w, int h) {
  return grab_window(dpy, p.window, wx, wy, w, h, "XGetImage on the program's window");
}

image reference_frame(int month, int day, int year, std::string &error, double scale) {
  launch_options options;
  options.executable = REFERENCE_PAINTER;
  options.args = {std::to_string(month), std::to_string(day), std::to_string(year)};
  if (scale != 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", scale);
    options.args.push_back(text);
  }
  options.scale = scale;
  program painter = launch(make_workdir(), options);
  image frame;
  if (wait_window(painter))
    frame = grab(painter, 0, 0, painter.width, painter.height);
  else
    error = read_file(painter.dir + "/stderr");
  send_close(painter);
  wait_exit(painter);
  return frame;
}

bool write_png(const std::string &path, const image &img) {
  FILE *out = std::fopen(path.c_str(), "wb");
  if (!out)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, img.w, img.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(img.w) * 3);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const rgb c = img.pixels[static_cast<size_t>(y) * img.w + x];
      row[x * 3] = c.r, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
}

ink find_ink(const image &img, rgb background) {
  ink result;
  result.x1 = img.x + img.w;
  result.y1 = img.y + img.h;
  bool previous_column_inked = false;
  for (int i = 0; i < img.w; ++i) {
    bool inked = false;
    for (int j = 0; j < img.h; ++j) {
      if (img.pixels[j * img.w + i] == background)
        continue;
      inked = true;
      result.x1 = std::min(result.x1, img.x + i);
      result.x2 = std::max(result.x2, img.x + i);
      result.y1 = std::min(result.y1, img.y + j);
      result.y2 = std::max(result.y2, img.y + j);
    }
    if (inked && !previous_column_inked)
      ++result.column_runs;
    previous_column_inked = inked;
  }
  return result;
}

rgb pixel(const program &p, int wx, int wy) { return grab(p, wx, wy, 1, 1).pixels[0]; }

rgb wait_pixel(const program &p, int wx, int wy, rgb want, double seconds) {
  const auto deadline = deadline_in(seconds);
  rgb seen = pixel(p, wx, wy);
  while (seen != want && clock::now() < deadline) {
    pause_briefly();
    seen = pixel(p, wx, wy);
  }
  return seen;
}

} // namespace harness
