// The program at the desktop's scale, through the real window: the test's X
// server is given an Xft.dpi resource, as a desktop at 150% or 200% sets
// it, and the window, its frame and its clicks follow.
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "golden_frames.h"
#include "window_fixture.h"

// Xlib after the test headers: its macros would otherwise clash with them.
#include <X11/Xlib.h>

using harness::program;
using harness::rgb;
using harness::x_left;
using harness::x_right;

namespace {

// The resources a desktop at this many dots per inch sets, as xrdb writes
// them.
std::string xft_dpi(const std::string &dpi) { return "Xft.dpi:\t" + dpi + "\n"; }

// A test on a screen with room for the window at twice its size, whose X
// server has the resources given before the program starts.
class ScaledTest : public WindowTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(harness::start_x({}, harness::large_screen)) << "cannot start Xvfb";
  }

  // Sets the server's resources and starts the program, expecting it at the
  // scale; on a window of another size, says which.
  void start_at(const std::string &resources, double scale) {
    harness::set_resources(resources);
    harness::launch_options options;
    options.scale = scale;
    p = harness::launch(harness::make_workdir(), options);
    ASSERT_TRUE(harness::wait_window(p)) << "no " << p.width << "x" << p.height << " window; "
                                         << window_seen() << "; stderr: " << stderr_text();
  }

  // The size of the program's window, found by its title, for messages.
  std::string window_seen() {
    const Window w = harness::titled_window("datecolor");
    XWindowAttributes wa{};
    if (!w || !XGetWindowAttributes(harness::connection(), w, &wa))
      return "no window titled datecolor";
    return "its window is " + std::to_string(wa.width) + "x" + std::to_string(wa.height);
  }

  // A layout point's window pixel at the program's scale.
  int at(int layout) const { return harness::scaled(layout, p.scale); }

  // Waits for the swatch, read at its scaled place, to show the date.
  rgb wait_scaled_date(int month, int day, int year) {
    return harness::wait_pixel(p, at(expected::swatch_x), at(expected::swatch_y),
                               expected::swatch(month, day, year));
  }
};

// Whole frames at 150% and 200%: the window is the scaled size, and what it
// shows, after real clicks at the scaled boxes, is the reference painter's
// frame at the same scale, text drawn natively at the scaled font size.
struct frame_case {
  const char *name;
  const char *dpi;
  double scale;
  int width, height; // the window's size
  golden::date_case date;
};

void PrintTo(const frame_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const frame_case frame_cases[] = {
  { "dpi_144_start",   "144", 1.5, 720, 405, golden::dates[0] },
  { "dpi_144_largest", "144", 1.5, 720, 405, golden::dates[1] },
  { "dpi_192_start",   "192", 2,   960, 540, golden::dates[0] },
  { "dpi_192_mixed",   "192", 2,   960, 540, golden::dates[2] },
};
// clang-format on

class ScaledFrameTest : public ScaledTest, public testing::WithParamInterface<frame_case> {};

TEST_P(ScaledFrameTest, WindowIsScaledAndEqualsReferenceAtScale) {
  const frame_case &c = GetParam();
  golden::expect_reference_frame(
      c.date, p,
      [&] {
        start_at(xft_dpi(c.dpi), c.scale);
        if (HasFatalFailure())
          return;
        XWindowAttributes wa{};
        ASSERT_TRUE(XGetWindowAttributes(harness::connection(), p.window, &wa));
        EXPECT_EQ(wa.width, c.width);
        EXPECT_EQ(wa.height, c.height);
      },
      std::string("scaled_") + c.name, c.scale);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledFrameTest, testing::ValuesIn(frame_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Whether the layout point lies in a zone where text is drawn.
bool in_text(int x, int y) {
  for (const expected::text_zone &zone : expected::text_zones)
    if (zone.area.contains(x, y))
      return true;
  return false;
}

// At 200% the panel, the boxes, the swatch and the black edges are the 100%
// frame with every pixel doubled; the text is not: it is drawn at 50 px,
// not the 25 px text blown up.
TEST_F(ScaledTest, AtScaleTwoAllButTheTextIsTheFrameDoubled) {
  ASSERT_NO_FATAL_FAILURE(start_at("", 1));
  ASSERT_EQ(wait_scaled_date(1, 1, 0), expected::swatch(1, 1, 0));
  const harness::image single = harness::grab(p, 0, 0, harness::width, harness::height);
  harness::move(p, at(expected::swatch_x), at(expected::swatch_y)); // keys go under the pointer
  harness::key("Escape");
  ASSERT_EQ(harness::wait_exit(p), 0);

  ASSERT_NO_FATAL_FAILURE(start_at(xft_dpi("192"), 2));
  ASSERT_EQ(wait_scaled_date(1, 1, 0), expected::swatch(1, 1, 0));
  const harness::image doubled = harness::grab(p, 0, 0, p.width, p.height);

  int text_pixels = 0, text_differences = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const rgb want = single.at(x / 2, y / 2), got = doubled.at(x, y);
      if (in_text(x / 2, y / 2)) {
        ++text_pixels;
        text_differences += got != want;
        continue;
      }
      ASSERT_EQ(got, want) << "at " << x << "," << y << ", from " << x / 2 << "," << y / 2;
    }
  // Blown-up 25 px glyphs would match the doubled frame exactly; glyphs
  // drawn at 50 px differ along every edge.
  EXPECT_GT(text_differences, text_pixels / 100)
      << "the text looks like the 100% text doubled, not drawn at the scale";
}

// Real releases at the scaled boxes' edges, one table per scale, taken in
// order by one program from 1/1/00. A release one pixel past an edge
// changes nothing; the date is checked at the next row that changes it, by
// which time every earlier release has been taken.
struct click_step {
  const char *name;
  int x, y, button;     // window pixels
  int month, day, year; // the date afterwards
};

struct click_case {
  const char *name;
  const char *dpi;
  double scale;
  std::vector<click_step> steps;
};

void PrintTo(const click_case &c, std::ostream *os) { *os << c.name; }

// At 150% the box x from 120 to 180 takes window x 180 to 271; the month's
// y from 68 to 98 takes 102 to 148, the day's 204 to 250, the year's 306 to
// 352. At 200%: x 240 to 361; y 136 to 197, 272 to 333 and 408 to 469.
// clang-format off
const click_case click_cases[] = {
  { "dpi_144", "144", 1.5, {
    { "month_top_left_left_wraps_to_12",      180, 102, x_left,  12,  1,  0 },
    { "month_bottom_right_right_wraps_to_1",  271, 148, x_right,  1,  1,  0 },
    { "past_left_edge",                       179, 120, x_right,  1,  1,  0 },
    { "past_right_edge",                      272, 120, x_right,  1,  1,  0 },
    { "past_month_top",                       225, 101, x_right,  1,  1,  0 },
    { "past_month_bottom",                    225, 149, x_right,  1,  1,  0 },
    { "day_top_left_left_wraps_to_31",        180, 204, x_left,   1, 31,  0 },
    { "day_bottom_right_right_wraps_to_1",    271, 250, x_right,  1,  1,  0 },
    { "past_day_top",                         225, 203, x_left,   1,  1,  0 },
    { "past_day_bottom",                      225, 251, x_left,   1,  1,  0 },
    { "year_top_right_left_wraps_to_99",      271, 306, x_left,   1,  1, 99 },
    { "year_bottom_left_right_wraps_to_0",    180, 352, x_right,  1,  1,  0 },
    { "past_year_bottom",                     225, 353, x_right,  1,  1,  0 },
    { "day_middle_right",                     225, 225, x_right,  1,  2,  0 },
  }},
  { "dpi_192", "192", 2, {
    { "month_top_left_left_wraps_to_12",      240, 136, x_left,  12,  1,  0 },
    { "month_bottom_right_right_wraps_to_1",  361, 197, x_right,  1,  1,  0 },
    { "past_left_edge",                       239, 160, x_right,  1,  1,  0 },
    { "past_right_edge",                      362, 160, x_right,  1,  1,  0 },
    { "past_month_top",                       300, 135, x_right,  1,  1,  0 },
    { "past_month_bottom",                    300, 198, x_right,  1,  1,  0 },
    { "day_top_left_left_wraps_to_31",        240, 272, x_left,   1, 31,  0 },
    { "day_bottom_right_right_wraps_to_1",    361, 333, x_right,  1,  1,  0 },
    { "past_day_top",                         300, 271, x_left,   1,  1,  0 },
    { "past_day_bottom",                      300, 334, x_left,   1,  1,  0 },
    { "year_top_right_left_wraps_to_99",      361, 408, x_left,   1,  1, 99 },
    { "year_bottom_left_right_wraps_to_0",    240, 469, x_right,  1,  1,  0 },
    { "past_year_bottom",                     300, 470, x_right,  1,  1,  0 },
    { "day_middle_right",                     300, 300, x_right,  1,  2,  0 },
  }},
};
// clang-format on

class ScaledClickTest : public ScaledTest, public testing::WithParamInterface<click_case> {};

TEST_P(ScaledClickTest, BoxEdgesHoldAtTheScale) {
  const click_case &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_at(xft_dpi(c.dpi), c.scale));
  ASSERT_EQ(wait_scaled_date(1, 1, 0), expected::swatch(1, 1, 0));
  rgb shown = expected::swatch(1, 1, 0);
  std::string since_shown;
  for (const click_step &s : c.steps) {
    harness::click(p, s.x, s.y, s.button);
    since_shown += std::string(since_shown.empty() ? "" : ", ") + s.name;
    const rgb want = expected::swatch(s.month, s.day, s.year);
    if (want == shown)
      continue;
    ASSERT_EQ(wait_scaled_date(s.month, s.day, s.year), want)
        << "want " << s.month << "/" << s.day << "/" << s.year << " after " << since_shown;
    shown = want;
    since_shown.clear();
  }
  EXPECT_TRUE(since_shown.empty()) << "the table must end with a row that changes the date";
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledClickTest, testing::ValuesIn(click_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Settings that make no sense start the program at scale 1; a density past
// 4 times 96 is held at 4. Each program draws its first frame, takes a click
// at its scale and ends with Escape, status 0 and nothing said.
struct setting_case {
  const char *name;
  std::string resources;
  double scale;
  const char *screen;
};

void PrintTo(const setting_case &c, std::ostream *os) { *os << c.name; }

const setting_case setting_cases[] = {
    {"letters", xft_dpi("abc"), 1, harness::default_screen},
    {"zero", xft_dpi("0"), 1, harness::default_screen},
    {"negative", xft_dpi("-96"), 1, harness::default_screen},
    {"absurdly_large", xft_dpi("1e9"), 1, harness::default_screen},
    {"empty", xft_dpi(""), 1, harness::default_screen},
    {"below_96", xft_dpi("72"), 1, harness::default_screen},
    {"other_resources_only", "Xft.antialias:\t1\nXft.hinting:\t1\n", 1, harness::default_screen},
    {"past_four_times_held_at_4", xft_dpi("500"), 4, "2048x1200x24"},
};

class SettingTest : public ScaledTest, public testing::WithParamInterface<setting_case> {
protected:
  void SetUp() override {
    ASSERT_TRUE(harness::start_x({}, GetParam().screen)) << "cannot start Xvfb";
  }
};

TEST_P(SettingTest, StartsAtTheScaleAndRuns) {
  ASSERT_NO_FATAL_FAILURE(start_at(GetParam().resources, GetParam().scale));
  ASSERT_EQ(wait_scaled_date(1, 1, 0), expected::swatch(1, 1, 0));
  harness::click(p, at(expected::box_x), at(expected::day_y), x_right);
  EXPECT_EQ(wait_scaled_date(1, 2, 0), expected::swatch(1, 2, 0));
  harness::key("Escape");
  EXPECT_EQ(harness::wait_exit(p), 0);
  EXPECT_EQ(stderr_text(), "");
  EXPECT_EQ(stdout_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingTest, testing::ValuesIn(setting_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
