// The loop as a desktop drives it: flips that wait for a 60 Hz refresh, with
// floods of pointer motion before the input that matters, and windows that
// are resized although they ask not to be.
#include <chrono>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "window_fixture.h"

// Xlib after the test headers: its macros would otherwise clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using harness::program;
using harness::x_left;
using harness::x_right;

namespace {

using expected::box_x, expected::month_y, expected::day_y, expected::year_y;

// Pointer motion sent as fast as XTest allows, all within the window (over
// the swatch) and never twice on the same spot, so each one is an event.
constexpr int burst_motions = 2000;
void motion_burst(const program &) {
  Display *x = harness::connection();
  for (int i = 0; i < burst_motions; ++i)
    XTestFakeMotionEvent(x, -1, harness::window_left + 250 + i % 200,
                         harness::window_top + 10 + i % 250, CurrentTime);
  XSync(x, False);
}

// Under paced flips the old rule of one event a frame needs a frame per
// queued motion, 33 s for the burst; taking the do-nothing events in the
// same pass shows the input within a couple of frames. The deadline lies
// well between the two, so that a loaded machine running the sanitizer
// build (seen to take over 3 s for the Escape) does not fail the test while
// the old rule still does.
constexpr double paced_deadline = 10;

class PacedTest : public WindowTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
    harness::launch_options options;
    options.shim = true;
    options.flip_hz = 60;
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  }
};

TEST_F(PacedTest, ReleaseAfterMotionBurstShowsAtOnce) {
  motion_burst(p);
  harness::click(p, box_x, day_y, x_right);
  EXPECT_EQ(wait_date(1, 2, 0, paced_deadline), expected::swatch(1, 2, 0));
}

TEST_F(PacedTest, EscapeAfterMotionBurstEndsAtOnce) {
  motion_burst(p);
  harness::key("Escape");
  EXPECT_EQ(harness::wait_exit(p, paced_deadline), 0);
  EXPECT_EQ(stderr_text(), "");
}

TEST_F(PacedTest, FiveQuickReleasesAreEachApplied) {
  for (int i = 0; i < 5; ++i)
    harness::click(p, box_x, month_y, x_right);
  EXPECT_DATE(6, 1, 0);
}

TEST_F(PacedTest, HeldPressChangesNothingUntilReleased) {
  harness::move(p, box_x, day_y);
  harness::press(x_left);
  motion_burst(p); // dragging with the button held
  harness::click(p, box_x, year_y, x_right);
  ASSERT_EQ(wait_date(1, 1, 1), expected::swatch(1, 1, 1)) << "day changed before the release";
  harness::move(p, box_x, day_y);
  harness::release(x_left);
  EXPECT_DATE(1, 31, 1);
}

// Window sizes a window manager or another client may force on the window,
// at the desktop's scale as Xft.dpi sets it (none: scale 1).
struct resize_case {
  const char *name;
  int width, height;
  const char *xft_dpi = nullptr;
  double scale = 1;
};

void PrintTo(const resize_case &c, std::ostream *os) { *os << c.name; }

// The harness keeps the window at (80, 80) on a 640x480 screen, or on the
// large screen for a scaled window; these stay on screen so every pixel can
// be read.
const resize_case resize_cases[] = {
    {"larger", 540, 380},
    {"smaller", 300, 200},
    {"narrower_and_taller", 400, 320},
    {"scale_2_larger", 1100, 660, "192", 2},
    {"scale_2_smaller", 700, 400, "192", 2},
};

class ResizeTest : public WindowTest, public testing::WithParamInterface<resize_case> {
protected:
  void SetUp() override {
    const resize_case &c = GetParam();
    ASSERT_TRUE(harness::start_x({}, c.xft_dpi ? harness::large_screen : harness::default_screen))
        << "cannot start Xvfb";
    if (c.xft_dpi)
      harness::set_resources(std::string("Xft.dpi:\t") + c.xft_dpi + "\n");
  }

  // Waits for the window to have the size, then for its frame to show the
  // date's frame at the top-left, black beyond it; returns a description of
  // the first differing pixel, or "" once it matches.
  std::string wait_frame(const harness::image &reference, int w, int h) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string mismatch = "no frame read";
    while (!mismatch.empty() && std::chrono::steady_clock::now() < deadline) {
      const harness::image now = harness::grab(p, 0, 0, w, h);
      mismatch.clear();
      for (int y = 0; y < h && mismatch.empty(); ++y)
        for (int x = 0; x < w && mismatch.empty(); ++x) {
          const bool inside = x < p.width && y < p.height;
          const harness::rgb want = inside ? reference.at(x, y) : expected::black;
          if (now.at(x, y) != want)
            mismatch = "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       harness::to_string(now.at(x, y)) + ", want " + harness::to_string(want);
        }
    }
    return mismatch;
  }
};

TEST_P(ResizeTest, DrawnBoxesTakeTheClicksAndTheFrameStaysExact) {
  const resize_case &c = GetParam();
  harness::launch_options options;
  options.scale = c.scale;
  ASSERT_NO_FATAL_FAILURE(start(options));
  // Layout points in the window at the scale.
  auto at = [&](int layout) { return harness::scaled(layout, c.scale); };
  auto date_shows = [&](int month, int day, int year) {
    const harness::rgb want = expected::swatch(month, day, year);
    return harness::wait_pixel(p, at(expected::swatch_x), at(expected::swatch_y), want) == want;
  };
  // The frame of 1/2/1, as drawn before any resize.
  harness::click(p, at(box_x), at(day_y), x_right);
  harness::click(p, at(box_x), at(year_y), x_right);
  ASSERT_TRUE(date_shows(1, 2, 1));
  const harness::image reference = harness::grab(p, 0, 0, p.width, p.height);
  harness::click(p, at(box_x), at(day_y), x_left);
  ASSERT_TRUE(date_shows(1, 1, 1));

  XResizeWindow(harness::connection(), p.window, c.width, c.height);
  XSync(harness::connection(), False);
  // A right release where the Day box is drawn, near its bottom so that a
  // frame drawn from the bottom-left would put it elsewhere.
  harness::click(p, at(box_x), at(160), x_right);
  // A swatch point inside every size tried.
  const harness::rgb want = expected::swatch(1, 2, 1);
  ASSERT_EQ(harness::wait_pixel(p, at(260), at(100), want), want)
      << "the drawn Day box took no click";
  EXPECT_EQ(wait_frame(reference, c.width, c.height), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeTest, testing::ValuesIn(resize_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
