// The Windows build under Wine, in the test's own Xvfb: its frames against
// the reference painter's, real clicks and endings, start-up failures, and
// what the zip and the installer deliver.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "desktop_session.h"
#include "golden_frames.h"
#include "window_fixture.h"
#include "window_harness.h"
#include "wine_session.h"

using harness::program;
using harness::rgb;

namespace {

// The program built for Windows, in a test's own Xvfb, in the prefix made
// once for the whole run.
class WineTest : public WindowTest {
protected:
  void TearDown() override {
    wine::end(WINE_PREFIX);
    WindowTest::TearDown();
  }

  // Starts datecolor.exe in a fresh working directory holding the font and
  // waits for its first frame.
  void start() {
    p = harness::launch(harness::make_workdir(), wine::program(WINDOWS_EXE, WINE_PREFIX));
    ASSERT_TRUE(harness::wait_window(p, wine::start_limit))
        << "no window; stderr: " << stderr_text();
  }
};

class WineGoldenFrameTest : public WineTest,
                            public testing::WithParamInterface<golden::date_case> {};

TEST_P(WineGoldenFrameTest, WindowEqualsReferenceFrame) {
  golden::expect_reference_frame(
      GetParam(), p, [this] { start(); }, std::string("wine_golden_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Golden, WineGoldenFrameTest, testing::ValuesIn(golden::dates),
                         [](const auto &info) { return std::string(info.param.name); });

// One release and the date the window shows after it, in a sequence of them.
struct click_step {
  const char *what;
  int x, y, button;
  int month, day, year;
};

// From 1/1/00: a box's corners hit and the pixels just beyond its sides do
// not, the middle button does nothing, and each field wraps both ways. A
// release that wrongly acts shows in the date of the step after it.
// clang-format off
const click_step click_steps[] = {
  { "right on the Month box's top-left corner",  120,  68, harness::x_right,   2,  1,  0 },
  { "left on its bottom-right corner",           180,  98, harness::x_left,    1,  1,  0 },
  { "left just left of the box",                 119,  80, harness::x_left,    1,  1,  0 },
  { "left just right of the box",                181,  80, harness::x_left,    1,  1,  0 },
  { "left on Month wraps 1 to 12",               150,  80, harness::x_left,   12,  1,  0 },
  { "right on Month wraps 12 to 1",              150,  80, harness::x_right,   1,  1,  0 },
  { "middle on Day does nothing",                150, 150, harness::x_middle,  1,  1,  0 },
  { "left on Day wraps 1 to 31",                 150, 150, harness::x_left,    1, 31,  0 },
  { "right on Day wraps 31 to 1",                150, 150, harness::x_right,   1,  1,  0 },
  { "left on Year wraps 0 to 99",                150, 220, harness::x_left,    1,  1, 99 },
  { "right on Year wraps 99 to 0",               150, 220, harness::x_right,   1,  1,  0 },
  { "right on Year",                             150, 220, harness::x_right,   1,  1,  1 },
};
// clang-format on

TEST_F(WineTest, ReleasesStepTheFieldUnderThemAndWrap) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  for (const click_step &step : click_steps) {
    harness::click(p, step.x, step.y, step.button);
    ASSERT_EQ(wait_date(step.month, step.day, step.year),
              expected::swatch(step.month, step.day, step.year))
        << step.what;
  }
}

// Ways to end the program: each gives status 0 and writes nothing.
struct ending_case {
  const char *name;
  void (*end)(const program &);
};
void PrintTo(const ending_case &c, std::ostream *os) { *os << c.name; }

const ending_case ending_cases[] = {
    {"escape", [](const program &) { harness::key("Escape"); }},
    {"close_control", [](const program &p) { harness::send_close(p); }},
    // What Task Manager's End task and taskkill without /f do: WM_CLOSE to
    // the program's window.
    {"taskkill",
     [](const program &) {
       wine::run({"wine", "taskkill", "/im", "datecolor.exe"}, wine::env(WINE_PREFIX),
                 wine::start_limit);
     }},
};

class WineEndingTest : public WineTest, public testing::WithParamInterface<ending_case> {};

TEST_P(WineEndingTest, ExitsWithStatusZeroAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  harness::click(p, expected::box_x, expected::day_y, harness::x_right);
  ASSERT_EQ(wait_date(1, 2, 0), expected::swatch(1, 2, 0));
  harness::move(p, 300, 100); // keys go to the window under the pointer
  GetParam().end(p);
  EXPECT_EQ(harness::wait_exit(p, wine::start_limit), 0);
  EXPECT_EQ(stdout_text(), "");
  EXPECT_EQ(stderr_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Endings, WineEndingTest, testing::ValuesIn(ending_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Start-up failures: one line on stderr, in Windows' words and line ending,
// and status 1. A reason of null stands for the system's own words for a
// missing file, which differ between Windows and Wine.
struct failure_case {
  const char *name;
  void (*prepare)(const std::string &dir);
  const char *reason;
};
void PrintTo(const failure_case &c, std::ostream *os) { *os << c.name; }

std::string font_in(const std::string &dir) { return dir + "/DejaVuSans.ttf"; }

void write_font(const std::string &dir, const std::string &bytes) {
  std::ofstream(font_in(dir), std::ios::binary | std::ios::trunc) << bytes;
}

// A bitmap-only font (BDF) with one glyph: FreeType reads it, but it has no
// outlines to draw at the program's text size.
const char *const bitmap_font =
    "STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
    "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\n"
    "STARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\n"
    "STARTCHAR one\nENCODING 49\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\n"
    "BITMAP\n18\n38\n18\n18\n18\n18\n18\n7E\nENDCHAR\nENDFONT\n";

const failure_case failure_cases[] = {
    {"font_missing", [](const std::string &dir) { unlink(font_in(dir).c_str()); }, nullptr},
    {"font_is_directory",
     [](const std::string &dir) {
       unlink(font_in(dir).c_str());
       mkdir(font_in(dir).c_str(), 0755);
     },
     "Is a directory"},
    // Wine shows a FIFO and a character device as what Windows calls a pipe
    // and a character device; neither may block the program.
    {"font_fifo",
     [](const std::string &dir) {
       unlink(font_in(dir).c_str());
       mkfifo(font_in(dir).c_str(), 0644);
     },
     "not a regular file"},
    {"font_link_to_device",
     [](const std::string &dir) {
       unlink(font_in(dir).c_str());
       symlink("/dev/zero", font_in(dir).c_str());
     },
     "not a regular file"},
    {"font_bitmap_only", [](const std::string &dir) { write_font(dir, bitmap_font); },
     "not a scalable TrueType or OpenType font"},
    {"font_cut_in_header",
     [](const std::string &dir) {
       write_font(dir, harness::read_file(harness::font_path()).substr(0, 1000));
     },
     "not a usable TrueType font"},
    {"font_empty", [](const std::string &dir) { write_font(dir, ""); },
     "not a usable TrueType font"},
};

class WineStartupFailureTest : public WineTest, public testing::WithParamInterface<failure_case> {};

TEST_P(WineStartupFailureTest, SaysWhatFailedInOneLineAndExitsWithOne) {
  const std::string dir = harness::make_workdir();
  GetParam().prepare(dir);
  p = harness::launch(dir, wine::program(WINDOWS_EXE, WINE_PREFIX));
  EXPECT_EQ(harness::wait_exit(p, wine::start_limit), 1);

  const std::string head =
      "datecolor: cannot load font \"DejaVuSans.ttf\" from the working directory " +
      wine::windows_path(dir) + " (";
  const std::string tail = "); start datecolor in a directory that holds DejaVuSans.ttf "
                           "(the folder datecolor.exe came in holds it)\r\n";
  const std::string err = stderr_text();
  if (GetParam().reason) {
    EXPECT_EQ(err, head + GetParam().reason + tail);
  } else {
    ASSERT_GT(err.size(), head.size() + tail.size()) << err;
    EXPECT_EQ(err.substr(0, head.size()), head) << err;
    EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
    const std::string reason = err.substr(head.size(), err.size() - head.size() - tail.size());
    EXPECT_EQ(reason.find_first_of("()\r\n"), std::string::npos) << "system's words: " << reason;
  }
  EXPECT_EQ(err.find("DISPLAY"), std::string::npos) << err;
  EXPECT_EQ(stdout_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Failures, WineStartupFailureTest, testing::ValuesIn(failure_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The window's icon as Wine hands it to the X desktop: the picture the
// program gave it, at the size Windows asks for in taskbars and Alt+Tab
// (32 px), not Wine's own icon.
TEST_F(WineTest, WindowIconIsTheMenuIconsPicture) {
  constexpr int size = 32;
  ASSERT_NO_FATAL_FAILURE(start());
  desktop::rgba_picture picture;
  ASSERT_TRUE(desktop::render_svg(DATECOLOR_SVG, size, picture)) << "cannot render the SVG";

  const std::vector<unsigned long> icon =
      desktop::cardinals(harness::connection(), p.window, "_NET_WM_ICON");
  size_t at = 0;
  while (at + 2 <= icon.size() && icon[at] != static_cast<unsigned long>(size))
    at += 2 + icon[at] * icon[at + 1];
  EXPECT_EQ(desktop::icon_image_differences(icon, at, picture), "");
}

// Started as Explorer starts it, with a console of its own that closes as
// it ends, the program shows a start-up failure in a message box too, and
// ends with status 1 once the box is dismissed.
TEST_F(WineTest, AloneOnItsOwnConsoleAFailureShowsInAMessageBox) {
  // The program alone in a folder, without its font: start /unix starts it
  // there, on a new console, as a double-click does.
  const std::string dir = harness::make_workdir();
  unlink(font_in(dir).c_str());
  const std::string exe = dir + "/datecolor.exe";
  std::filesystem::copy_file(WINDOWS_EXE, exe);
  harness::launch_options options = wine::program("start", WINE_PREFIX, {"/wait", "/unix", exe});
  p = harness::launch(harness::make_workdir(), options);

  Window box = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(box = harness::titled_window("datecolor")) && !harness::has_ended(p) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(box, 0u) << "no message box; the program ended with status " << p.status;

  // Return on the box's default button dismisses it.
  XWindowAttributes wa{};
  harness::watch("XGetWindowAttributes on the message box",
                 [&] { XGetWindowAttributes(harness::connection(), box, &wa); });
  harness::move(p, wa.x + wa.width / 2 - harness::window_left,
                wa.y + wa.height / 2 - harness::window_top);
  harness::key("Return");
  EXPECT_EQ(harness::wait_exit(p, wine::start_limit), 1);
}

} // namespace
