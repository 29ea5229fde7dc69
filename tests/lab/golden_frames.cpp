// Before Xlib, some of whose macros would replace googletest's names.
#include <gtest/gtest.h>

#include "golden_frames.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "expected_frame.h"

namespace golden {

namespace {

// How many differing pixels a mismatch report lists.
constexpr int listed_differences = 10;

// Steps one field from `from` to `to` with the fewest releases on its box,
// at layout height y.
void step_field(const harness::program &p, int y, int from, int to, int smallest, int largest) {
  const int range = largest - smallest + 1;
  // Upward steps with wraparound; the second % range lifts a negative remainder, so 12 to 1 gives
  // -11 and then 1.
  const int up = ((to - from) % range + range) % range;
  // The right button steps up and the left down, past the ends, so month 1 to 12 takes 1 left
  // click instead of 11 right ones. A tie, such as 1 to 7, goes right.
  const int button = up <= range - up ? harness::x_right : harness::x_left;
  const int wx = harness::scaled(expected::box_x, p.scale), wy = harness::scaled(y, p.scale);
  for (int i = 0, n = std::min(up, range - up); i < n; ++i)
    harness::click(p, wx, wy, button);
}

} // namespace

// The starting values are assumed, not read from the window, so a program already stepped would
// end on another date. Returns without waiting for the clicks to show.
void step_to(const harness::program &p, const date_case &c) {
  step_field(p, expected::month_y, 1, c.month, 1, 12);
  step_field(p, expected::day_y, 1, c.day, 1, 31);
  step_field(p, expected::year_y, 0, c.year, 0, 99);
}

harness::image wait_frame(const harness::program &p, const harness::image &want, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  // Grabbed once before the clock is looked at, so even a time limit of zero returns a grab.
  harness::image got = harness::grab(p, 0, 0, p.width, p.height);
  while (!(got == want) && std::chrono::steady_clock::now() < deadline)
    got = harness::grab(p, 0, 0, p.width, p.height);
  return got;
}

std::string mismatch(const std::string &name, const harness::image &got,
                     const harness::image &want) {
  std::ostringstream first;
  // The bounds start inside out, so the first differing pixel sets all four: a lone one at 5,7
  // gives (5,7)-(5,7).
  int count = 0, x1 = want.w, y1 = want.h, x2 = -1, y2 = -1;
  for (int y = 0; y < want.h; ++y)
    for (int x = 0; x < want.w; ++x) {
      if (got.at(x, y) == want.at(x, y))
        continue;
      if (count++ < listed_differences)
        first << "\n  at " << x << "," << y << ": program " << harness::to_string(got.at(x, y))
              << ", reference " << harness::to_string(want.at(x, y));
      x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
    }
  const std::string stem = std::filesystem::absolute(name).string();
  const bool written = harness::write_png(stem + "_program.png", got) &&
                       harness::write_png(stem + "_reference.png", want);
  std::ostringstream os;
  os << count << " pixels differ, within (" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")"
     << first.str() << "\n"
     << (written ? "frames written to " + stem + "_{program,reference}.png"
                 : "could not write the frames next to " + stem);
  return os.str();
}

void expect_reference_frame(const date_case &c, harness::program &p,
                            const std::function<void()> &start, const std::string &name,
                            double scale) {
  std::string painter_error;
  // reference_frame ends the painter before it returns. Drawing it first matters because the
  // harness can find a window by its size alone, and the two are equally large.
  const harness::image want =
      harness::reference_frame(c.month, c.day, c.year, painter_error, scale);
  ASSERT_EQ(want.pixels.size(), static_cast<size_t>(harness::scaled(harness::width, scale)) *
                                    harness::scaled(harness::height, scale))
      << "the reference painter showed no window: " << painter_error;

  start();
  // A failed ASSERT inside start leaves only start, so it has to be looked for here.
  if (testing::Test::HasFatalFailure())
    return;
  ASSERT_EQ(p.scale, scale) << "the program was not started at the reference's scale";
  step_to(p, c);
  const harness::rgb color = expected::swatch(c.month, c.day, c.year);
  // Clicks are handled in the program's own time. The swatch depends on all three fields, so its
  // color shows that the steps have arrived before the whole frame is compared.
  ASSERT_EQ(harness::wait_pixel(p, harness::scaled(expected::swatch_x, scale),
                                harness::scaled(expected::swatch_y, scale), color),
            color);

  // The frame with the date's swatch shows; wait for it to match in full.
  const harness::image got = wait_frame(p, want);
  if (!(got == want))
    ADD_FAILURE() << mismatch(name, got, want);
}

} // namespace golden
