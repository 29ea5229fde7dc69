// The program on real desktops: framed by openbox, fluxbox and icewm, which
// minimise, cover and close it; on Weston's Xwayland, where it is maximised;
// and carrying its own icon.
#include <gtest/gtest.h>
#include <string>

#include "desktop_session.h"
#include "expected_frame.h"
#include "window_fixture.h"
#include "window_harness.h"

using harness::program;
using harness::rgb;

namespace {

// How many times each manager closes the program. Whether fluxbox misses the
// program's first close-protocol announcement is left to timing here, so
// these closes do not guard the second announcement; the late-watching
// manager in close_protocol_test.cpp misses the first one every time.
constexpr int closes_per_manager = 20;

// How long a minimise, restore, maximise or cover may take to show.
constexpr double change_limit = 10;

// A color nothing in the program's frame has, for the covering window.
constexpr rgb cover_color{255, 0, 255};

// The sizes of the window icon the program carries, as window managers
// read them: enough for title bars, taskbars and high-density screens.
constexpr int icon_sizes[] = {16, 32, 48, 64, 128};

// One click and the date the window shows after it, in a sequence of them.
struct click_step {
  const char *what;
  int y; // of the point in the field's box, at expected::box_x
  int button;
  int month, day, year;
};

// Clicks through all three fields, each way, wrapping month and year; from
// 1/1/00.
// clang-format off
const click_step click_steps[] = {
  { "right on Day",   expected::day_y,   harness::x_right,  1, 2,  0 },
  { "left on Month",  expected::month_y, harness::x_left,  12, 2,  0 },
  { "left on Year",   expected::year_y,  harness::x_left,  12, 2, 99 },
  { "right on Month", expected::month_y, harness::x_right,  1, 2, 99 },
};
// clang-format on

// The program on the test's Xvfb under a window manager, named by the
// parameter, which is also the command that starts it.
class ManagedWindowTest : public testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    ASSERT_TRUE(harness::start_x()) << "cannot start Xvfb";
    x = harness::connection();
    ASSERT_NO_FATAL_FAILURE(on_bare_server());
    ASSERT_TRUE(desktop::start_manager(GetParam())) << GetParam() << " did not take the screen";
  }
  void TearDown() override {
    desktop::stop_manager();
    harness::stop_x();
  }

  // What a test does on the test's Xvfb before the manager starts.
  virtual void on_bare_server() {}

  // Starts the program and waits until the manager has taken its window on
  // and it shows its first frame.
  void start() {
    p = harness::launch(harness::make_workdir());
    ASSERT_TRUE(desktop::wait_client(x, p, true))
        << "no managed window: " << desktop::describe_client(x, p.pid)
        << "; stderr: " << harness::read_file(p.dir + "/stderr");
  }

  // Waits until the swatch shows the date's color; returns the color seen.
  rgb wait_date(int month, int day, int year) {
    return desktop::wait_pixel(x, p.window, expected::swatch_x, expected::swatch_y,
                               expected::swatch(month, day, year));
  }

  void click(int y, int button) { desktop::click(x, p.window, expected::box_x, y, button); }

  // Steps the day once, so the frame shows a date the program had to keep.
  void step_day() {
    click(expected::day_y, harness::x_right);
    ASSERT_EQ(wait_date(1, 2, 0), expected::swatch(1, 2, 0)) << "the click did not step the day";
  }

  Display *x = nullptr;
  program p;
};

TEST_P(ManagedWindowTest, IsFramedAndClicksStepTheFields) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_NE(desktop::parent_of(x, p.window), DefaultRootWindow(x)) << "not put in a frame";
  const std::vector<unsigned long> extents = desktop::cardinals(x, p.window, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(extents.size(), 4u) << "no _NET_FRAME_EXTENTS";
  EXPECT_GT(extents[2], 0u) << "no title bar above the window";

  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  for (const click_step &step : click_steps) {
    click(step.y, step.button);
    EXPECT_EQ(wait_date(step.month, step.day, step.year),
              expected::swatch(step.month, step.day, step.year))
        << step.what;
  }
}

// The program under a manager, with the frame it should show at 1/2/00
// painted beforehand on the bare Xvfb, where no other window can lie over
// it. A frame grabbed under the manager must equal it before a later frame
// is compared with the grabbed one: XGetImage returns whatever covers the
// window, and a frame that was never right must not become the reference.
class ManagedFrameTest : public ManagedWindowTest {
protected:
  void on_bare_server() override {
    std::string error;
    expected_frame = harness::reference_frame(1, 2, 0, error);
    ASSERT_EQ(expected_frame.pixels.size(), static_cast<size_t>(harness::width) * harness::height)
        << "the reference painter showed no window: " << error;
  }

  // Waits for the window to show the expected frame and grabs it into
  // `seen`; fails saying how it differs, and what lies over the window, if
  // it does not.
  void grab_expected_frame(harness::image &seen) {
    seen = desktop::wait_frame(x, p.window, expected_frame);
    const int differing = desktop::count_differences(seen, expected_frame);
    ASSERT_EQ(differing, 0) << "the window does not show the frame expected at 1/2/00: "
                            << differing << " pixels differ; windows over it: "
                            << desktop::windows_over(x, p.window);
  }

  harness::image expected_frame;
};

TEST_P(ManagedFrameTest, MinimiseAndRestoreBringBackTheSameFrame) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(step_day());
  harness::image before;
  ASSERT_NO_FATAL_FAILURE(grab_expected_frame(before));

  desktop::minimise(x, p.window);
  ASSERT_TRUE(desktop::wait_for(
      [&] {
        return desktop::wm_state(x, p.window) == IconicState && !desktop::viewable(x, p.window);
      },
      change_limit))
      << "not minimised";
  desktop::activate(x, p.window);
  ASSERT_TRUE(desktop::wait_for(
      [&] {
        return desktop::wm_state(x, p.window) == NormalState && desktop::viewable(x, p.window);
      },
      change_limit))
      << "not restored";

  const harness::image after = desktop::wait_frame(x, p.window, before);
  EXPECT_EQ(desktop::count_differences(after, before), 0) << "pixels differ after the restore";
  click(expected::day_y, harness::x_right);
  EXPECT_EQ(wait_date(1, 3, 0), expected::swatch(1, 3, 0)) << "no click taken after the restore";
}

TEST_P(ManagedFrameTest, CoverAndUncoverBringBackTheSameFrame) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(step_day());
  harness::image before;
  ASSERT_NO_FATAL_FAILURE(grab_expected_frame(before));

  const Window cover = desktop::cover(x, p.window, cover_color);
  rgb seen{};
  EXPECT_TRUE(desktop::wait_for(
      [&] {
        seen = desktop::screen_pixel(x, p.window, expected::swatch_x, expected::swatch_y);
        return seen == cover_color;
      },
      change_limit))
      << "the window was not covered; the screen shows " << harness::to_string(seen);
  desktop::uncover(x, cover);

  const harness::image after = desktop::wait_frame(x, p.window, before);
  EXPECT_EQ(desktop::count_differences(after, before), 0) << "pixels differ after uncovering";
}

TEST_P(ManagedWindowTest, ClosingThroughTheManagerEndsWithStatusZeroEveryTime) {
  for (int attempt = 1; attempt <= closes_per_manager; ++attempt) {
    SCOPED_TRACE("close " + std::to_string(attempt) + " of " + std::to_string(closes_per_manager));
    ASSERT_NO_FATAL_FAILURE(start());
    desktop::close_window(x, p.window);
    EXPECT_EQ(harness::wait_exit(p), 0);
    EXPECT_EQ(harness::read_file(p.dir + "/stderr"), "");
    EXPECT_EQ(harness::read_file(p.dir + "/stdout"), "");
  }
}

// The managers, each named by the command that starts it.
const char *const managers[] = {"openbox", "fluxbox", "icewm"};

// Names each case by its manager.
std::string manager_name(const testing::TestParamInfo<const char *> &info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Managers, ManagedWindowTest, testing::ValuesIn(managers), manager_name);
INSTANTIATE_TEST_SUITE_P(Managers, ManagedFrameTest, testing::ValuesIn(managers), manager_name);

// The program on Weston's Xwayland, Weston nested in the test's Xvfb.
class WestonTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(harness::start_x()) << "cannot start Xvfb"; }
  void TearDown() override {
    desktop::stop_weston();
    harness::stop_x();
  }
};

TEST_F(WestonTest, FirstFrameClicksAndMaximiseOnXwayland) {
  // What the frames must be: the same program's on the bare Xvfb, before
  // Weston's window lies on that screen; first at 1/1/00, then at 1/3/00.
  program bare = harness::launch(harness::make_workdir());
  ASSERT_TRUE(harness::wait_window(bare)) << "no window on the bare Xvfb";
  auto wait_bare_date = [&](int month, int day, int year) {
    return harness::wait_pixel(bare, expected::swatch_x, expected::swatch_y,
                               expected::swatch(month, day, year));
  };
  ASSERT_EQ(wait_bare_date(1, 1, 0), expected::swatch(1, 1, 0));
  const harness::image first_reference = harness::grab(bare, 0, 0, harness::width, harness::height);
  for (int click = 0; click < 2; ++click)
    harness::click(bare, expected::box_x, expected::day_y, harness::x_right);
  ASSERT_EQ(wait_bare_date(1, 3, 0), expected::swatch(1, 3, 0));
  const harness::image third_reference = harness::grab(bare, 0, 0, harness::width, harness::height);
  harness::kill_program(bare);

  ASSERT_TRUE(desktop::start_weston()) << "Weston or Xwayland did not start:\n"
                                       << desktop::weston_output();
  Display *x = desktop::weston_connection();
  harness::launch_options on_xwayland;
  on_xwayland.env = {"DISPLAY=" + desktop::weston_display_name()};
  program p = harness::launch(harness::make_workdir(), on_xwayland);
  ASSERT_TRUE(desktop::wait_client(x, p, true))
      << "no window on Xwayland: " << desktop::describe_client(x, p.pid)
      << "; stderr: " << harness::read_file(p.dir + "/stderr");
  auto wait_date = [&](int month, int day, int year) {
    return desktop::wait_pixel(x, p.window, expected::swatch_x, expected::swatch_y,
                               expected::swatch(month, day, year));
  };

  const harness::image first = desktop::wait_frame(x, p.window, first_reference);
  EXPECT_EQ(desktop::count_differences(first, first_reference), 0)
      << "the first frame differs from the bare server's";
  desktop::click(x, p.window, expected::box_x, expected::day_y, harness::x_right);
  ASSERT_EQ(wait_date(1, 2, 0), expected::swatch(1, 2, 0)) << "the click did not step the day";

  desktop::maximise(x, p.window);
  int width = 0, height = 0;
  ASSERT_TRUE(desktop::wait_for(
      [&] {
        desktop::window_size(x, p.window, width, height);
        return width > harness::width && height > harness::height;
      },
      change_limit))
      << "not maximised; the window is " << width << "x" << height;

  // A click where the Day box was drawn steps the day, and the swatch shows
  // it where it was drawn: the program has drawn since the resize.
  desktop::click(x, p.window, expected::box_x, expected::day_y, harness::x_right);
  EXPECT_EQ(wait_date(1, 3, 0), expected::swatch(1, 3, 0)) << "the drawn Day box did not step";

  // The whole picture stays at the top-left as drawn, with black beyond it.
  int moved = 0, not_black = 0;
  desktop::wait_for(
      [&] {
        const harness::image whole = desktop::grab(x, p.window, 0, 0, width, height);
        moved = not_black = 0;
        for (int j = 0; j < height; ++j)
          for (int i = 0; i < width; ++i) {
            if (i < harness::width && j < harness::height)
              moved += whole.at(i, j) != third_reference.at(i, j);
            else
              not_black += whole.at(i, j) != expected::black;
          }
        return moved == 0 && not_black == 0;
      },
      change_limit);
  EXPECT_EQ(moved, 0) << "pixels of the frame differ from the bare server's at 1/3/00";
  EXPECT_EQ(not_black, 0) << "pixels beyond the frame are not black";

  desktop::click(x, p.window, expected::box_x, expected::month_y, harness::x_left);
  EXPECT_EQ(wait_date(12, 3, 0), expected::swatch(12, 3, 0)) << "the drawn Month box did not step";

  desktop::key(x, p.window, "Escape");
  EXPECT_EQ(harness::wait_exit(p), 0);
  EXPECT_EQ(harness::read_file(p.dir + "/stderr"), "");
}

// The window's _NET_WM_ICON, which managers show in title bars and
// taskbars.
class WindowIconTest : public WindowTest {};

TEST_F(WindowIconTest, IsTheMenuIconsPictureAtEverySize) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The images one after another: width, height, then one ARGB value a
  // pixel, row by row.
  const std::vector<unsigned long> icon =
      desktop::cardinals(harness::connection(), p.window, "_NET_WM_ICON");
  size_t at = 0;
  for (int size : icon_sizes) {
    SCOPED_TRACE(std::to_string(size) + " px");
    desktop::rgba_picture picture;
    ASSERT_TRUE(desktop::render_svg(DATECOLOR_SVG, size, picture)) << "cannot render the SVG";
    ASSERT_EQ(picture.width, size);
    EXPECT_EQ(desktop::icon_image_differences(icon, at, picture), "");
    at += 2 + size * size;
  }
  EXPECT_EQ(at, icon.size()) << "more images than the sizes made";
}

} // namespace
