// Makes the README's screenshot: starts the program on the test harness's
// X server, sets a date by clicking, and writes the window to a PNG file.
#include <cstdio>

#include "expected_frame.h"
#include "window_harness.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot OUT.png\n");
    return 2;
  }
  if (!harness::start_x()) {
    std::fprintf(stderr, "screenshot: cannot start Xvfb\n");
    return 1;
  }
  harness::program p = harness::launch(harness::make_workdir());
  int status = 1;
  if (harness::wait_window(p)) {
    // December 15, '26: month 1 -> 12, day 1 -> 15, year 0 -> 26.
    harness::click(p, 150, 80, harness::x_left);
    for (int i = 0; i < 14; ++i)
      harness::click(p, 150, 150, harness::x_right);
    for (int i = 0; i < 26; ++i)
      harness::click(p, 150, 220, harness::x_right);
    const harness::rgb want = expected::swatch(12, 15, 26);
    if (harness::wait_pixel(p, expected::swatch_x, expected::swatch_y, want) == want &&
        harness::write_png(argv[1], harness::grab(p, 0, 0, harness::width, harness::height)))
      status = 0;
  }
  harness::stop_x();
  if (status != 0)
    std::fprintf(stderr, "screenshot: could not capture the window\n");
  return status;
}
