// The whole window, pixel for pixel, against a reference frame that
// reference_painter draws from the layout's values written in it, under the
// same X server and GL driver as the program.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>

#include "window_fixture.h"

using harness::image;
using harness::rgb;

namespace {

struct golden_case {
  const char *name;
  int month, day, year;
};

void PrintTo(const golden_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const golden_case golden_cases[] = {
  { "start_1_1_0",                      1,  1,  0 },
  { "largest_12_31_99",                12, 31, 99 },
  { "one_digit_month_two_digit_day",    7, 24, 50 },
  { "year_7",                          11,  3,  7 },
};
// clang-format on

// How many differing pixels a mismatch report lists.
constexpr int listed_differences = 10;

// Steps a field from `from` to `to` with the fewest releases on its box.
void step_field(const harness::program &p, int y, int from, int to, int smallest, int largest) {
  const int range = largest - smallest + 1;
  const int up = ((to - from) % range + range) % range;
  const int button = up <= range - up ? harness::x_right : harness::x_left;
  for (int i = 0, n = std::min(up, range - up); i < n; ++i)
    harness::click(p, 150, y, button);
}

// Lists where two frames differ: the count, their bounds and the first
// differing pixels in reading order.
std::string differences(const image &got, const image &want) {
  std::ostringstream os;
  int count = 0, x1 = harness::width, y1 = harness::height, x2 = -1, y2 = -1;
  std::ostringstream first;
  for (int y = 0; y < harness::height; ++y)
    for (int x = 0; x < harness::width; ++x) {
      if (got.at(x, y) == want.at(x, y))
        continue;
      if (count++ < listed_differences)
        first << "\n  at " << x << "," << y << ": program " << harness::to_string(got.at(x, y))
              << ", reference " << harness::to_string(want.at(x, y));
      x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
    }
  os << count << " pixels differ, within (" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")"
     << first.str();
  return os.str();
}

class GoldenFrameTest : public WindowTest, public testing::WithParamInterface<golden_case> {};

TEST_P(GoldenFrameTest, WindowEqualsReferenceFrame) {
  const golden_case &c = GetParam();
  std::string painter_error;
  const image want = harness::reference_frame(c.month, c.day, c.year, painter_error);
  ASSERT_EQ(want.pixels.size(), static_cast<size_t>(harness::width) * harness::height)
      << "the reference painter showed no window: " << painter_error;

  ASSERT_NO_FATAL_FAILURE(start());
  step_field(p, 80, 1, c.month, 1, 12);
  step_field(p, 150, 1, c.day, 1, 31);
  step_field(p, 220, 0, c.year, 0, 99);
  ASSERT_EQ(wait_date(c.month, c.day, c.year), expected::swatch(c.month, c.day, c.year));

  // The frame with the date's swatch shows; wait for it to match in full.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  image got = harness::grab(p, 0, 0, harness::width, harness::height);
  while (!(got == want) && std::chrono::steady_clock::now() < deadline)
    got = harness::grab(p, 0, 0, harness::width, harness::height);
  if (got == want)
    return;

  const std::string stem = std::filesystem::absolute(std::string("golden_") + c.name).string();
  const bool written = harness::write_png(stem + "_program.png", got) &&
                       harness::write_png(stem + "_reference.png", want);
  ADD_FAILURE() << differences(got, want) << "\n"
                << (written ? "frames written to " + stem + "_{program,reference}.png"
                            : "could not write the frames next to " + stem);
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenFrameTest, testing::ValuesIn(golden_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
