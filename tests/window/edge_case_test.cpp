// Edge cases of input and drawing, through the real window.
#include <chrono>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "window_fixture.h"

using harness::program;
using harness::rgb;
using harness::x_left;
using harness::x_middle;
using harness::x_right;

namespace {

// Points inside each box, and the right-click that marks the end of a case:
// once its effect shows, every event sent before it has been taken.
using expected::box_x, expected::month_y, expected::day_y, expected::year_y;

void mark(const program &p) { harness::click(p, box_x, year_y, x_right); }

// Pressed in the day box, released at (x, y).
void drag_out_of_day_box(const program &p, int x, int y) {
  harness::move(p, box_x, day_y);
  harness::press(x_left);
  harness::move(p, x, y);
  harness::release(x_left);
}

struct input_case {
  const char *name;
  void (*act)(const program &);
  int month, day, year; // what the window shows afterwards
};

void PrintTo(const input_case &c, std::ostream *os) { *os << c.name; }

const input_case input_cases[] = {
    {"press_held_changes_nothing_until_release",
     [](const program &p) {
       harness::move(p, box_x, day_y);
       harness::press(x_left);
       mark(p); // taken while the left button is still down
       EXPECT_EQ(harness::wait_pixel(p, expected::swatch_x, expected::swatch_y,
                                     expected::swatch(1, 1, 1)),
                 expected::swatch(1, 1, 1))
           << "day changed before the release";
       harness::move(p, box_x, day_y);
       harness::release(x_left);
     },
     1, 31, 1},
    {"release_beyond_left_edge",
     [](const program &p) { drag_out_of_day_box(p, -40, day_y), mark(p); }, 1, 1, 1},
    {"release_beyond_right_edge",
     [](const program &p) { drag_out_of_day_box(p, 520, day_y), mark(p); }, 1, 1, 1},
    {"release_beyond_top_edge",
     [](const program &p) { drag_out_of_day_box(p, box_x, -40), mark(p); }, 1, 1, 1},
    {"release_beyond_bottom_edge",
     [](const program &p) { drag_out_of_day_box(p, box_x, 320), mark(p); }, 1, 1, 1},
    {"click_outside_window",
     [](const program &p) {
       harness::click(p, -40, day_y, x_left);
       harness::click(p, 520, day_y, x_right);
       mark(p);
     },
     1, 1, 1},
    {"other_keys_change_nothing",
     [](const program &p) {
       harness::move(p, 300, 100); // keys go to the window under the pointer
       for (const char *k :
            {"a", "Return", "space", "Tab", "F1", "BackSpace", "Up", "q", "Shift_L"})
         harness::key(k);
       mark(p);
     },
     1, 1, 1},
    {"five_quick_releases_all_apply",
     [](const program &p) {
       for (int i = 0; i < 5; ++i)
         harness::click(p, box_x, month_y, x_right);
     },
     6, 1, 0},
    {"middle_wheel_and_extra_buttons_change_nothing",
     [](const program &p) {
       for (int y : {month_y, day_y, year_y})
         for (int button : {x_middle, 4, 5, 6, 7, 8, 9})
           harness::click(p, box_x, y, button);
       mark(p);
     },
     1, 1, 1},
};

class InputTest : public WindowTest, public testing::WithParamInterface<input_case> {};

TEST_P(InputTest, ShowsTheExpectedDate) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  GetParam().act(p);
  EXPECT_DATE(GetParam().month, GetParam().day, GetParam().year);
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputTest, testing::ValuesIn(input_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// After a click has shown, the whole frame (value and swatch) stays as it is
// over many later frames: the click is applied once, not on every pass of
// the loop. Flips are paced at 60 a second, as on a real display.
constexpr long later_frames = 120;
constexpr double later_frames_deadline = 30;

struct stays_put_case {
  const char *name;
  int y, button;
  int month, day, year; // what the click shows
};

void PrintTo(const stays_put_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const stays_put_case stays_put_cases[] = {
  { "month_left_wraps_to_12", month_y, x_left,  12, 1, 0 },
  { "day_right",              day_y,   x_right,  1, 2, 0 },
  { "year_right",             year_y,  x_right,  1, 1, 1 },
};
// clang-format on

class StaysPutTest : public WindowTest, public testing::WithParamInterface<stays_put_case> {};

TEST_P(StaysPutTest, FrameHoldsOverLaterFrames) {
  const stays_put_case &c = GetParam();
  harness::launch_options options;
  options.shim = true;
  ASSERT_NO_FATAL_FAILURE(start(options));
  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  harness::click(p, box_x, c.y, c.button);
  ASSERT_EQ(wait_date(c.month, c.day, c.year), expected::swatch(c.month, c.day, c.year));
  const harness::image shown = harness::grab(p, 0, 0, harness::width, harness::height);

  const long first = harness::flips(p);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(later_frames_deadline);
  for (long seen = first; seen < first + later_frames; seen = harness::flips(p)) {
    ASSERT_TRUE(std::chrono::steady_clock::now() < deadline)
        << "the program stopped flipping " << seen - first << " frames after the click showed";
    ASSERT_TRUE(harness::grab(p, 0, 0, harness::width, harness::height) == shown)
        << "the frame changed " << seen - first << " frames after the click showed";
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, StaysPutTest, testing::ValuesIn(stays_put_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every field at its largest: the brightest date is still not white.
TEST_F(WindowTest, LargestDateIsNotWhite) {
  ASSERT_NO_FATAL_FAILURE(start());
  harness::click(p, box_x, month_y, x_left);
  harness::click(p, box_x, day_y, x_left);
  harness::click(p, box_x, year_y, x_left);
  EXPECT_EQ(wait_date(12, 31, 99), (rgb{255, 255, 252}));
}

// A day click changes the swatch's green and the day's value, nothing else.
TEST_F(WindowTest, DayClickChangesOnlyGreenAndDayValue) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  const harness::image before = harness::grab(p, 0, 0, harness::width, harness::height);
  harness::click(p, box_x, day_y, x_right);
  ASSERT_EQ(wait_date(1, 2, 0), expected::swatch(1, 2, 0));
  const harness::image after = harness::grab(p, 0, 0, harness::width, harness::height);

  int swatch_changes = 0;
  for (int y = 0; y < harness::height; ++y)
    for (int x = 0; x < harness::width; ++x) {
      const rgb a = before.at(x, y), b = after.at(x, y);
      if (a == b || expected::day_box.contains(x, y))
        continue;
      ASSERT_TRUE(expected::swatch_area.contains(x, y)) << "changed at " << x << "," << y;
      ASSERT_TRUE(a.r == b.r && a.b == b.b) << "more than green changed at " << x << "," << y;
      ++swatch_changes;
    }
  EXPECT_EQ(swatch_changes, 239 * 269);
}

// The ink of a value's text inside its box.
harness::ink value_ink(const program &p, const expected::rect &box) {
  const harness::image img = harness::grab(p, box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
  return harness::find_ink(img, expected::accent);
}

// Values are written in plain decimal, centred on the boxes' middle.
TEST_F(WindowTest, ValuesAreCentredWithoutLeadingZeros) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));

  struct shown {
    const char *text;
    harness::ink ink;
  };
  std::vector<shown> seen = {{"1", value_ink(p, expected::month_box)},
                             {"0", value_ink(p, expected::year_box)}};
  harness::click(p, box_x, month_y, x_left);
  for (int i = 0; i < 7; ++i)
    harness::click(p, box_x, year_y, x_right);
  ASSERT_EQ(wait_date(12, 1, 7), expected::swatch(12, 1, 7));
  seen.push_back({"12", value_ink(p, expected::month_box)});
  seen.push_back({"7", value_ink(p, expected::year_box)});

  for (const shown &s : seen) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(s.ink.column_runs, static_cast<int>(std::string(s.text).size()))
        << "one run of inked columns per digit";
    EXPECT_NEAR(s.ink.centre_x(), 150.0, 1.0);
  }
}

// The caption and labels are accent-colored text at their places: the
// caption centred over the panel at its top, the labels flush left with
// their tops on the boxes' tops.
TEST_F(WindowTest, CaptionAndLabelsSitAtTheirPlaces) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  for (const expected::text_zone &zone : expected::text_zones) {
    if (zone.ink != expected::accent)
      continue;
    SCOPED_TRACE(zone.name);
    const expected::rect &a = zone.area;
    const harness::image img = harness::grab(p, a.x1, a.y1, a.x2 - a.x1, a.y2 - a.y1);
    const harness::ink ink = harness::find_ink(img, expected::panel);
    bool solid = false;
    for (const rgb &c : img.pixels)
      solid |= c == expected::accent;
    EXPECT_TRUE(solid) << "no pixel in the full accent color";
    EXPECT_LE(ink.y1 - a.y1, 8) << "text top too far below its line's top";
    if (a.y1 == 0)
      EXPECT_NEAR(ink.centre_x(), 120.0, 2.0);
    else
      EXPECT_LE(ink.x1, 2) << "label not flush left";
  }
}

} // namespace
