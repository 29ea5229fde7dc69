// The Windows build under Wine, in the test's own Xvfb: its frames against
// the reference painter's, real clicks and endings, start-up failures, and
// what the zip and the installer deliver.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "desktop_session.h"
#include "dll_names.h"
#include "golden_frames.h"
#include "pe_file.h"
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
  void SetUp() override {
    WindowTest::SetUp();
    start_session();
  }

  // Starts the Wine session on the test's X server, its services writing to
  // a log of their own.
  void start_session() {
    ASSERT_EQ(wine::start_session(WINE_PREFIX), "") << "cannot start the Wine session";
  }

  void TearDown() override {
    wine::end(WINE_PREFIX);
    WindowTest::TearDown();
  }

  // Starts datecolor.exe in a fresh working directory holding the font and
  // waits for its first frame, in a window of its size at the scale.
  void start(double scale = 1) {
    harness::launch_options options = wine::program(WINDOWS_EXE, WINE_PREFIX);
    options.scale = scale;
    p = wine::launch(harness::make_workdir(), options);
    ASSERT_TRUE(harness::wait_window(p, wine::start_limit))
        << "no " << p.width << "x" << p.height << " window; stderr: " << stderr_text();
  }

  // Writes an allegro5.cfg beside the program that chooses its graphics
  // driver ("direct3d" or "opengl").
  static void choose_driver(const std::string &program_dir, const std::string &driver) {
    std::ofstream(program_dir + "/allegro5.cfg") << "[graphics]\ndriver=" << driver << "\n";
  }

  // Starts the program as the options say in the folder, expects its first
  // frame to equal the reference frame (saved under the name if not), and
  // ends it with Escape, expecting status 0.
  void expect_runs_as_ever(const std::string &start_dir, const harness::launch_options &options,
                           const std::string &name) {
    golden::expect_reference_frame(
        golden::dates[0], p,
        [&] {
          p = wine::launch(start_dir, options);
          ASSERT_TRUE(harness::wait_window(p, wine::start_limit))
              << "no window; stderr: " << stderr_text();
        },
        name);
    harness::move(p, 300, 100); // keys go to the window under the pointer
    harness::key("Escape");
    EXPECT_EQ(wine::wait_exit(p), 0) << stderr_text();
  }

  // Waits until the swatch, read at its place at the program's scale, shows
  // the date's color; returns the color seen.
  rgb wait_scaled_date(int month, int day, int year) {
    return harness::wait_pixel(p, harness::scaled(expected::swatch_x, p.scale),
                               harness::scaled(expected::swatch_y, p.scale),
                               expected::swatch(month, day, year));
  }
};

// A session starts over a server that an earlier one left running, as one
// that wineserver -k gave up waiting for, or one that a Wine process still
// starting when the server went started again; the program then runs in it.
TEST_F(WineTest, SessionStartsOverAServerLeftRunning) {
  ASSERT_EQ(wine::start_session(WINE_PREFIX), "") << "cannot start the Wine session again";
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(wait_scaled_date(1, 1, 0), expected::swatch(1, 1, 0));
}

class WineGoldenFrameTest : public WineTest,
                            public testing::WithParamInterface<golden::date_case> {};

TEST_P(WineGoldenFrameTest, WindowEqualsReferenceFrame) {
  golden::expect_reference_frame(
      GetParam(), p, [this] { start(); }, std::string("wine_golden_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Golden, WineGoldenFrameTest, testing::ValuesIn(golden::dates),
                         [](const auto &info) { return std::string(info.param.name); });

// Which of the window pixels that one layout pixel covers at the scale a
// release lands on: the first (ceil(l s)) or the last (ceil((l + 1) s) - 1).
// A release at window pixel p counts as layout pixel floor(p / s), so these
// are the window's pixels just inside and just outside a box's edges.
enum pixel_end { first, last };

int window_pixel(int layout, pixel_end end, double scale) {
  return end == first ? static_cast<int>(std::ceil(layout * scale))
                      : static_cast<int>(std::ceil((layout + 1) * scale)) - 1;
}

// One release, at a layout point, and the date the window shows after it,
// in a sequence of them.
struct click_step {
  const char *what;
  int x;
  pixel_end x_end;
  int y;
  pixel_end y_end;
  int button;
  int month, day, year;
};

// From 1/1/00: a box's corners hit and the pixels just beyond its sides do
// not, the middle button does nothing, and each field wraps both ways. A
// release that wrongly acts shows in the date of the step after it.
// clang-format off
const click_step click_steps[] = {
  { "right on the Month box's top-left corner",  120, first,  68, first, harness::x_right,   2,  1,  0 },
  { "left on its bottom-right corner",           180, last,   98, last,  harness::x_left,    1,  1,  0 },
  { "left just left of the box",                 119, last,   80, first, harness::x_left,    1,  1,  0 },
  { "left just right of the box",                181, first,  80, first, harness::x_left,    1,  1,  0 },
  { "left just above the box",                   150, first,  67, last,  harness::x_left,    1,  1,  0 },
  { "left just below the box",                   150, first,  99, first, harness::x_left,    1,  1,  0 },
  { "left on Month wraps 1 to 12",               150, first,  80, first, harness::x_left,   12,  1,  0 },
  { "right on Month wraps 12 to 1",              150, first,  80, first, harness::x_right,   1,  1,  0 },
  { "middle on Day does nothing",                150, first, 150, first, harness::x_middle,  1,  1,  0 },
  { "left on Day wraps 1 to 31",                 150, first, 150, first, harness::x_left,    1, 31,  0 },
  { "right on Day wraps 31 to 1",                150, first, 150, first, harness::x_right,   1,  1,  0 },
  { "left on Year wraps 0 to 99",                150, first, 220, first, harness::x_left,    1,  1, 99 },
  { "right on Year wraps 99 to 0",               150, first, 220, first, harness::x_right,   1,  1,  0 },
  { "right on Year",                             150, first, 220, first, harness::x_right,   1,  1,  1 },
};
// clang-format on

// Takes the program, showing 1/1/00, through the steps with real releases
// at its scale, checking the date after each.
void take_click_steps(const program &p, const std::function<rgb(int, int, int)> &wait_date) {
  for (const click_step &step : click_steps) {
    harness::click(p, window_pixel(step.x, step.x_end, p.scale),
                   window_pixel(step.y, step.y_end, p.scale), step.button);
    ASSERT_EQ(wait_date(step.month, step.day, step.year),
              expected::swatch(step.month, step.day, step.year))
        << step.what << ", at scale " << p.scale;
  }
}

TEST_F(WineTest, ReleasesStepTheFieldUnderThemAndWrap) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  take_click_steps(p, [this](int m, int d, int y) { return wait_date(m, d, y); });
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
  EXPECT_EQ(wine::wait_exit(p), 0);
  EXPECT_EQ(stdout_text(), "");
  EXPECT_EQ(stderr_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Endings, WineEndingTest, testing::ValuesIn(ending_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// DLL planting: a copy of planted.dll, which records its own loading in a
// log, under the name of every DLL the program imports or loads by name
// that is not a KnownDLL, both beside the program and in the folder it
// starts in with its font, as in a Downloads folder that other downloads
// share. The program must start, draw its reference frame and end on Escape
// with status 0 as ever, and no copy may have run.
struct planting_case {
  const char *name;
  // Each planted name's load order for Wine, or empty for Wine's own:
  // "n,b" (native first) is how Windows, which has no builtins, chooses.
  const char *load_order;
  // The graphics driver chosen in an allegro5.cfg beside the program.
  const char *driver;
};
void PrintTo(const planting_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const planting_case planting_cases[] = {
  { "wine_order_direct3d",   "",    "direct3d" },
  { "native_first_direct3d", "n,b", "direct3d" },
  { "wine_order_opengl",     "",    "opengl"   },
  { "native_first_opengl",   "n,b", "opengl"   },
};
// clang-format on

class WinePlantingTest : public WineTest, public testing::WithParamInterface<planting_case> {
protected:
  // Copies planted.dll into the folder under every planted name.
  static void plant(const std::string &dir) {
    for (const std::string &name : dlls::planted())
      std::filesystem::copy_file(PLANTED_DLL, dir + "/" + name);
  }
};

TEST_P(WinePlantingTest, NoPlantedDllRunsAndTheProgramRunsAsEver) {
  const planting_case &c = GetParam();
  // The program's folder, without its font, and the folder it starts in,
  // with the font, each with the planted copies.
  const std::string program_dir = harness::make_workdir() + "/program";
  std::filesystem::create_directory(program_dir);
  const std::string exe = program_dir + "/datecolor.exe";
  std::filesystem::copy_file(WINDOWS_EXE, exe);
  choose_driver(program_dir, c.driver);
  plant(program_dir);
  const std::string start_dir = harness::make_workdir();
  plant(start_dir);
  const std::string log = harness::make_workdir() + "/planted.log";

  harness::launch_options options = wine::program(exe, WINE_PREFIX);
  options.env.push_back("PLANT_LOG=" + wine::windows_path(log));
  if (*c.load_order)
    options.env.push_back(wine::dll_overrides(dlls::planted(), c.load_order));
  expect_runs_as_ever(start_dir, options, std::string("wine_planting_") + c.name);
  EXPECT_EQ(harness::read_file(log), "") << "planted DLLs that ran, as they recorded it";
}

INSTANTIATE_TEST_SUITE_P(Planting, WinePlantingTest, testing::ValuesIn(planting_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A program whose import table is mapped read-only, as GNU ld from
// binutils 2.44 on links it: the delay-loaded functions (OPENGL32's and
// WINMM's) are bound by writing their addresses there at their first call,
// which must not fault. A copy of the program with that section's
// writable flag cleared starts, draws its reference frame on Direct3D and
// on OpenGL, and ends on Escape with status 0.
class WineReadOnlyImportsTest : public WineTest,
                                public testing::WithParamInterface<const char *> {};

TEST_P(WineReadOnlyImportsTest, DrawsAndEndsAsEver) {
  pe_file pe;
  std::string why;
  ASSERT_TRUE(read_pe(WINDOWS_EXE, pe, why)) << why;
  const auto imports = std::find_if(pe.sections.begin(), pe.sections.end(),
                                    [](const pe_file::section &s) { return s.name == ".idata"; });
  ASSERT_NE(imports, pe.sections.end()) << "the program has no .idata section";
  const uint32_t flags = imports->flags & ~section_writable;
  for (size_t byte = 0; byte < 4; ++byte)
    pe.bytes[imports->header_at + section_flags_at + byte] = static_cast<char>(flags >> 8 * byte);
  const std::string program_dir = harness::make_workdir();
  const std::string exe = program_dir + "/datecolor.exe";
  std::ofstream(exe, std::ios::binary) << pe.bytes;
  choose_driver(program_dir, GetParam());
  expect_runs_as_ever(harness::make_workdir(), wine::program(exe, WINE_PREFIX),
                      std::string("wine_read_only_imports_") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Drivers, WineReadOnlyImportsTest, testing::Values("direct3d", "opengl"),
                         [](const auto &info) { return std::string(info.param); });

// Windows' code for a missing file (ERROR_FILE_NOT_FOUND).
constexpr unsigned file_not_found = 2;

// The system's own words for an error code, from system_message.exe run in
// the prefix with the environment the program gets, as a start-up failure
// line quotes them: the sentence without its closing full stop and line
// break, which the line's own parenthesis and ending replace.
std::string system_words(unsigned code, const std::vector<std::string> &env) {
  const wine::result r =
      wine::run({"wine", SYSTEM_MESSAGE_EXE, std::to_string(code)}, env, wine::start_limit);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string ending = ".\r\n";
  const bool ends = r.out.size() > ending.size() &&
                    r.out.compare(r.out.size() - ending.size(), ending.size(), ending) == 0;
  EXPECT_TRUE(ends) << "not a sentence and a line break: " << r.out;
  return ends ? r.out.substr(0, r.out.size() - ending.size()) : r.out;
}

// The whole line, as the user reads it, for a font that cannot be loaded
// from the folder for the reason given.
std::string font_failure_line(const std::string &dir, const std::string &reason) {
  return "datecolor: cannot load font \"DejaVuSans.ttf\" from the working directory " +
         wine::windows_path(dir) + " (" + reason +
         "); start datecolor in a directory that holds DejaVuSans.ttf "
         "(the folder datecolor.exe came in holds it)\r\n";
}

// Start-up failures: one line on stderr, in Windows' words and line ending,
// and status 1. A reason of null stands for the system's own words for a
// missing file, which differ between Windows and Wine and are asked of the
// system itself.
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
    // DejaVu Sans with unitsPerEm 16 and its drawn characters' outlines 14
    // times larger: refused at once, not rendered for minutes.
    {"font_oversized",
     [](const std::string &dir) {
       write_font(dir, harness::read_file(MADE_FONTS_DIR "/dejavu-upem16-giant.ttf"));
     },
     "a character it would draw is over twice the font size"},
};

class WineStartupFailureTest : public WineTest, public testing::WithParamInterface<failure_case> {};

TEST_P(WineStartupFailureTest, SaysWhatFailedInOneLineAndExitsWithOne) {
  const std::string dir = harness::make_workdir();
  GetParam().prepare(dir);
  p = wine::launch(dir, wine::program(WINDOWS_EXE, WINE_PREFIX));
  EXPECT_EQ(wine::wait_exit(p), 1);
  const std::string reason =
      GetParam().reason ? GetParam().reason : system_words(file_not_found, wine::env(WINE_PREFIX));
  EXPECT_EQ(stderr_text(), font_failure_line(dir, reason));
  EXPECT_EQ(stdout_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Failures, WineStartupFailureTest, testing::ValuesIn(failure_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Wine's server kills a process that is still finishing its Unix exit about
// a second after its Windows side ended, as datecolor.exe's OpenGL teardown
// can be on a loaded machine: the status the test reads is the one Windows
// reports all the same.
TEST_F(WineTest, StatusIsWindowsOwnWhenWineKillsASlowExit) {
  const std::string dir = harness::make_workdir();
  unlink(font_in(dir).c_str());
  harness::launch_options options = wine::program(WINDOWS_EXE, WINE_PREFIX);
  options.env.push_back(std::string("LD_PRELOAD=") + SLOW_EXIT);
  p = wine::launch(dir, options);
  EXPECT_EQ(wine::wait_exit(p), 1) << "wine's own status: " << p.status;
  EXPECT_EQ(stderr_text(),
            font_failure_line(dir, system_words(file_not_found, wine::env(WINE_PREFIX))));
}

// A working folder named as users name theirs, with Latin accents, CJK
// characters and an emoji beyond the Basic Multilingual Plane (U+1F600), as
// in C:\Users\José or D:\写真, and without the font.
std::string non_ascii_workdir() {
  const std::string dir = harness::make_workdir() + "/José 写真 😀";
  mkdir(dir.c_str(), 0755);
  return dir;
}

// Wine names a Unix file by decoding its name in the Unix locale's
// encoding, so the folder reaches the program under its own name only in a
// UTF-8 locale, whatever the test's own.
const std::string utf8_locale = "LC_ALL=C.UTF-8";

// On a pipe, the line names the folder exactly, in UTF-8.
TEST_F(WineTest, NamesANonAsciiWorkingFolderExactlyOnAPipe) {
  const std::string dir = non_ascii_workdir();
  harness::launch_options options = wine::program(WINDOWS_EXE, WINE_PREFIX);
  options.env.push_back(utf8_locale);
  // stderr goes through a pipe, which cat copies to the file the test
  // reads; the status stays the program's.
  options.wrapper = {"bash", "-c", "set -o pipefail; { \"$@\" 2>&1 >&3 | cat >&2; } 3>&1", "bash"};
  p = wine::launch(dir, options);
  EXPECT_EQ(wine::wait_exit(p), 1);
  EXPECT_EQ(stderr_text(), font_failure_line(dir, system_words(file_not_found, options.env)));
  EXPECT_EQ(stdout_text(), "");
}

// Started from a command prompt, the program writes the line on the
// console, which receives it exactly: console_text.exe starts it on its
// own console, as the prompt does, and reads the console's text back. The
// console is Wine's, on the pseudo-terminal that script(1) gives it, 1000
// columns wide so that the line takes one row.
TEST_F(WineTest, NamesANonAsciiWorkingFolderExactlyOnAConsole) {
  const std::string dir = non_ascii_workdir();
  const std::string shown = dir + "/console.txt";
  harness::launch_options options = wine::program(
      CONSOLE_TEXT_EXE, WINE_PREFIX, {wine::windows_path(shown), wine::windows_path(WINDOWS_EXE)});
  options.env.push_back(utf8_locale);
  options.wrapper = {"bash", "-c",
                     "exec script -qec \"stty cols 1000; $(printf '%q ' \"$@\")\" /dev/null",
                     "bash"};
  p = wine::launch(dir, options);
  EXPECT_EQ(wine::wait_exit(p), 1) << stdout_text();
  // A console row holds the line without its line break.
  std::string row = font_failure_line(dir, system_words(file_not_found, options.env));
  row.replace(row.size() - 2, 2, "\n");
  EXPECT_EQ(harness::read_file(shown), row);
}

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
// it ends, the program shows a start-up failure in a message box too, whole
// as on the console, and ends with status 1 once the box is dismissed.
TEST_F(WineTest, AloneOnItsOwnConsoleAFailureShowsInAMessageBox) {
  // The program alone in a folder, without its font: start /unix starts it
  // there, on a new console, as a double-click does.
  const std::string dir = harness::make_workdir();
  unlink(font_in(dir).c_str());
  const std::string exe = dir + "/datecolor.exe";
  std::filesystem::copy_file(WINDOWS_EXE, exe);
  harness::launch_options options = wine::program("start", WINE_PREFIX, {"/wait", "/unix", exe});
  p = wine::launch(harness::make_workdir(), options);

  Window box = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(box = harness::titled_window("datecolor")) && !harness::has_ended(p) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(box, 0u) << "no message box; the program ended with status " << p.status;

  // The box says the whole line, without its line break.
  const wine::result shown = wine::run({"wine", MESSAGE_BOX_TEXT_EXE, "datecolor"},
                                       wine::env(WINE_PREFIX), wine::start_limit);
  EXPECT_EQ(shown.status, 0) << shown.err;
  std::string line = font_failure_line(dir, system_words(file_not_found, wine::env(WINE_PREFIX)));
  line.resize(line.size() - 2);
  EXPECT_EQ(shown.out, line);

  // Return on the box's default button dismisses it.
  XWindowAttributes wa{};
  harness::watch("XGetWindowAttributes on the message box",
                 [&] { XGetWindowAttributes(harness::connection(), box, &wa); });
  harness::move_on_screen(wa.x + wa.width / 2, wa.y + wa.height / 2);
  harness::key("Return");
  EXPECT_EQ(wine::wait_exit(p), 1);
}

// The desktop at another density than the prefix's own 96 dpi, set where
// winecfg sets it before the program starts, on a screen with room for the
// window at twice its size. The setting is taken out again however the test
// ends, so that the other tests find 96 dpi. The Wine session starts with
// the density, in set_density.
class WineDensityTest : public WineTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(harness::start_x({}, harness::large_screen)) << "cannot start Xvfb";
  }

  void TearDown() override {
    if (density_set) {
      EXPECT_TRUE(wine::clear_desktop_dpi(WINE_PREFIX)) << "cannot restore the prefix's density";
    }
    WineTest::TearDown();
  }

  // Starts the Wine session with the desktop at the density, for the
  // programs started from now on; the prefix's own density is left as made.
  void set_density(int dpi) {
    density_set = dpi != prefix_dpi;
    ASSERT_EQ(wine::start_session(WINE_PREFIX, density_set ? dpi : 0), "")
        << "cannot start the Wine session at " << dpi << " dpi";
  }

  static constexpr int prefix_dpi = 96;

  // A window's size as the X server has it.
  static std::pair<int, int> window_size(Window window) {
    XWindowAttributes wa{};
    harness::watch("XGetWindowAttributes on the program's window",
                   [&] { XGetWindowAttributes(harness::connection(), window, &wa); });
    return {wa.width, wa.height};
  }

  // Expects the program's whole frame to equal the reference, painted
  // beforehand at the program's scale, naming the case in the message and in
  // the PNGs it writes.
  void expect_frame(const harness::image &want, const std::string &name) {
    const harness::image got = golden::wait_frame(p, want);
    if (!(got == want))
      ADD_FAILURE() << golden::mismatch(name, got, want);
  }

  bool density_set = false;
};

// A density, the scale it gives and the window's size at it.
struct density_case {
  const char *name;
  int dpi;
  double scale;
  int width, height;
};
void PrintTo(const density_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const density_case densities[] = {
  { "dpi_144", 144, 1.5, 720, 405 },
  { "dpi_192", 192, 2,   960, 540 },
};
// clang-format on

// The reference painter's frame for the date at the scale, or a failure
// saying why there is none.
harness::image reference(int month, int day, int year, double scale) {
  std::string error;
  harness::image frame = harness::reference_frame(month, day, year, error, scale);
  EXPECT_EQ(frame.w, harness::scaled(harness::width, scale))
      << "the reference painter showed no window: " << error;
  return frame;
}

class WineScaleTest : public WineDensityTest, public testing::WithParamInterface<density_case> {};

// At the density the window is the scale's size, real releases on the
// scaled boxes' edges step the fields and one pixel past them do not, both
// wraps work, and the whole frame is the reference painter's at the scale.
TEST_P(WineScaleTest, WindowClicksAndFrameAtTheScale) {
  const density_case &c = GetParam();
  const harness::image want = reference(1, 1, 1, c.scale);
  ASSERT_FALSE(HasFailure());
  ASSERT_NO_FATAL_FAILURE(set_density(c.dpi));
  ASSERT_NO_FATAL_FAILURE(start(c.scale));
  EXPECT_EQ(window_size(p.window), std::make_pair(c.width, c.height));
  ASSERT_EQ(wait_scaled_date(1, 1, 0), expected::swatch(1, 1, 0));
  ASSERT_NO_FATAL_FAILURE(
      take_click_steps(p, [this](int m, int d, int y) { return wait_scaled_date(m, d, y); }));
  expect_frame(want, std::string("wine_scale_") + c.name);
}

INSTANTIATE_TEST_SUITE_P(Densities, WineScaleTest, testing::ValuesIn(densities),
                         [](const auto &info) { return std::string(info.param.name); });

// Whole frames of other dates at each density, stepped to by real releases
// at the scale.
struct scaled_date_case {
  const char *name;
  density_case density;
  golden::date_case date;
};
void PrintTo(const scaled_date_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const scaled_date_case scaled_dates[] = {
  { "dpi_144_largest", densities[0], golden::dates[1] },
  { "dpi_192_mixed",   densities[1], golden::dates[2] },
};
// clang-format on

class WineScaledGoldenTest : public WineDensityTest,
                             public testing::WithParamInterface<scaled_date_case> {};

TEST_P(WineScaledGoldenTest, WindowEqualsReferenceFrameAtTheScale) {
  const scaled_date_case &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(set_density(c.density.dpi));
  golden::expect_reference_frame(
      c.date, p, [&] { start(c.density.scale); }, std::string("wine_scaled_golden_") + c.name,
      c.density.scale);
}

INSTANTIATE_TEST_SUITE_P(Densities, WineScaledGoldenTest, testing::ValuesIn(scaled_dates),
                         [](const auto &info) { return std::string(info.param.name); });

// The window told by Windows that its density changed, as when it moves to
// a monitor of another density or the user picks another scale: Wine never
// says so itself, so send_dpi_change.exe sends WM_DPICHANGED with the new
// density and the place Windows would suggest. The window takes the new
// scale's size exactly (not the suggested one, which scales the frame too),
// keeps the date, shows the whole frame at the new scale with the font at
// its size, and its boxes take clicks at the new scale.
struct change_case {
  const char *name;
  int from_dpi; // the prefix's density at start; 96 leaves it as made
  int to_dpi;
  double from_scale, to_scale;
};
void PrintTo(const change_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const change_case changes[] = {
  { "from_96_to_192",  96, 192, 1,   2 },
  { "from_144_to_96", 144,  96, 1.5, 1 },
};
// clang-format on

class WineDpiChangeTest : public WineDensityTest,
                          public testing::WithParamInterface<change_case> {};

TEST_P(WineDpiChangeTest, WindowTakesTheNewScale) {
  const change_case &c = GetParam();
  const harness::image want = reference(1, 2, 0, c.to_scale);
  ASSERT_FALSE(HasFailure());
  ASSERT_NO_FATAL_FAILURE(set_density(c.from_dpi));
  ASSERT_NO_FATAL_FAILURE(start(c.from_scale));
  ASSERT_EQ(wait_scaled_date(1, 1, 0), expected::swatch(1, 1, 0));
  // A date other than the first, to be kept across the change.
  const auto click_day = [this](int button) {
    harness::click(p, window_pixel(expected::box_x, first, p.scale),
                   window_pixel(expected::day_y, first, p.scale), button);
  };
  click_day(harness::x_right);
  ASSERT_EQ(wait_scaled_date(1, 2, 0), expected::swatch(1, 2, 0));

  const Window window = p.window;
  const wine::result sent =
      wine::run({"wine", SEND_DPI_CHANGE_EXE, std::to_string(c.from_dpi), std::to_string(c.to_dpi)},
                wine::env(WINE_PREFIX), wine::start_limit);
  ASSERT_EQ(sent.status, 0) << sent.err;
  p.scale = c.to_scale;
  p.width = harness::scaled(harness::width, c.to_scale);
  p.height = harness::scaled(harness::height, c.to_scale);
  ASSERT_TRUE(harness::wait_window(p, wine::start_limit))
      << "no " << p.width << "x" << p.height << " window after the change; it is "
      << window_size(window).first << "x" << window_size(window).second;
  expect_frame(want, std::string("wine_dpi_change_") + c.name);
  click_day(harness::x_left);
  ASSERT_EQ(wait_scaled_date(1, 1, 0), expected::swatch(1, 1, 0));
  take_click_steps(p, [this](int m, int d, int y) { return wait_scaled_date(m, d, y); });
}

INSTANTIATE_TEST_SUITE_P(Changes, WineDpiChangeTest, testing::ValuesIn(changes),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
