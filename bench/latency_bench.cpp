// Input latency of the real program on a display whose flips wait for a
// 60 Hz refresh: the time from a right release in the Day box to the first
// frame on screen that shows the new day, after 2 s of pointer motion at
// 500 events/s, side by side with the same release after no motion. The
// program (the flip-probed build) runs with BENCH_FLIP_HZ=60, so each of its
// flips waits for the next tick of a 60 Hz clock. Prints key=value medians.
//   latency_bench DATECOLOR_PROBE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "flip_probe.h"

namespace {

constexpr int refresh_hz = 60;
constexpr double frame_ms = 1000.0 / refresh_hz;
constexpr int motion_events_per_s = 500;
constexpr double motion_seconds = 2.0;
// A point in the Day box, and the swatch point whose green shows the day.
constexpr int day_x = 150, day_y = 150;
constexpr int swatch_x = 360, swatch_y = 135;

Display *dpy;

// The program's 480x270 top-level window once it is viewable, or 0.
Window find_window() {
  Window root, parent, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
    return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes wa;
    if (XGetWindowAttributes(dpy, children[i], &wa) && wa.map_state == IsViewable &&
        wa.width == 480 && wa.height == 270)
      found = children[i];
  }
  XFree(children);
  return found;
}

// The green channel of the window's swatch point.
int swatch_green(Window w) {
  XImage *img = XGetImage(dpy, w, swatch_x, swatch_y, 1, 1, AllPlanes, ZPixmap);
  if (!img)
    return -1;
  const int green = static_cast<int>((XGetPixel(img, 0, 0) & img->green_mask) >> 8);
  XDestroyImage(img);
  return green;
}

// Green for a day: the day times 8.23, truncated, in integer arithmetic.
int green_of(int day) { return day * 823 / 100; }

// Moves the pointer around inside the window at the given rate.
void pointer_motion(int origin_x, int origin_y) {
  const int events = static_cast<int>(motion_events_per_s * motion_seconds);
  const int64_t start = monotonic_ns();
  for (int i = 0; i < events; ++i) {
    const int64_t due = start + static_cast<int64_t>(i * 1e9 / motion_events_per_s);
    while (monotonic_ns() < due)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    XTestFakeMotionEvent(dpy, -1, origin_x + 250 + i % 200, origin_y + 20 + i % 230, CurrentTime);
    XFlush(dpy);
  }
}

// Waits until the swatch shows the day, for at most a minute; returns the
// moment it did, or -1.
int64_t wait_for_day(Window w, int day) {
  const int64_t give_up = monotonic_ns() + 60 * 1000000000LL;
  for (int64_t now = monotonic_ns(); now < give_up; now = monotonic_ns())
    if (swatch_green(w) == green_of(day))
      return now;
  return -1;
}

// Releases the right button on the Day box and waits for the frame that
// shows the new day; returns the milliseconds it took, or -1.
double release_latency(Window w, int origin_x, int origin_y, int new_day) {
  // Input sent before the first frame may come before the program listens.
  if (wait_for_day(w, new_day - 1) < 0)
    return -1;
  // Release at a spread of moments within a refresh period, as a user does,
  // rather than always just after a frame has shown.
  static std::minstd_rand spread(20261215);
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(
      std::uniform_real_distribution<double>(0, frame_ms)(spread)));
  XTestFakeMotionEvent(dpy, -1, origin_x + day_x, origin_y + day_y, CurrentTime);
  XTestFakeButtonEvent(dpy, 3, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 3, False, CurrentTime);
  XSync(dpy, False);
  const int64_t released = monotonic_ns();
  const int64_t shown = wait_for_day(w, new_day);
  return shown < 0 ? -1 : (shown - released) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: latency_bench DATECOLOR_PROBE\n");
    return 2;
  }
  const int rounds = std::getenv("BENCH_ROUNDS") ? std::atoi(std::getenv("BENCH_ROUNDS")) : 9;
  dpy = XOpenDisplay(nullptr);
  if (!dpy)
    return 1;

  const pid_t pid = fork();
  if (pid == 0) {
    setenv("BENCH_FLIP_HZ", std::to_string(refresh_hz).c_str(), 1);
    execl(argv[1], argv[1], static_cast<char *>(nullptr));
    _exit(127);
  }
  Window w = 0;
  for (int tries = 0; tries < 2000 && !(w = find_window()); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int origin_x = 0, origin_y = 0, status = 1;
  Window child;
  if (w &&
      XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &origin_x, &origin_y, &child)) {
    // Each round: a release after no motion, then one after the motion burst.
    std::vector<double> still_ms, moved_ms;
    int day = 1;
    bool ok = true;
    for (int r = 0; r < rounds && ok; ++r) {
      const double still = release_latency(w, origin_x, origin_y, ++day);
      pointer_motion(origin_x, origin_y);
      const double moved = release_latency(w, origin_x, origin_y, ++day);
      ok = still >= 0 && moved >= 0;
      still_ms.push_back(still);
      moved_ms.push_back(moved);
    }
    if (ok) {
      const double still = median(still_ms), moved = median(moved_ms);
      std::printf("latency_still_ms=%.1f\nlatency_still_frames=%.2f\n", still, still / frame_ms);
      std::printf("latency_moved_ms=%.1f\nlatency_moved_frames=%.2f\n", moved, moved / frame_ms);
      status = 0;
    } else {
      std::fprintf(stderr, "latency_bench: a release did not show within 60 s\n");
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(dpy);
  return status;
}
