// The program as a user meets it: its first frame, a click, the ways it
// ends, and what it says when it cannot start.
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "window_fixture.h"

using harness::program;
using harness::rgb;

namespace {

TEST_F(WindowTest, FirstFrameIsPixelExact) {
  ASSERT_NO_FATAL_FAILURE(start());
  const rgb start_color = expected::swatch(1, 1, 0);
  ASSERT_EQ(wait_date(1, 1, 0), start_color);
  const harness::image frame = harness::grab(p, 0, 0, harness::width, harness::height);

  int ink[std::size(expected::text_zones)] = {};
  for (int y = 0; y < harness::height; ++y)
    for (int x = 0; x < harness::width; ++x) {
      const rgb got = frame.at(x, y);
      const expected::text_zone *zone = nullptr;
      for (const expected::text_zone &z : expected::text_zones)
        if (z.area.contains(x, y))
          zone = &z;
      if (!zone) {
        ASSERT_EQ(got, expected::background_at(x, y, start_color)) << "at " << x << "," << y;
        continue;
      }
      ASSERT_TRUE(expected::blends(got, zone->ink, zone->background))
          << zone->name << " at " << x << "," << y << ": " << harness::to_string(got);
      if (got != zone->background)
        ++ink[zone - expected::text_zones];
    }
  for (size_t i = 0; i < std::size(expected::text_zones); ++i)
    EXPECT_GT(ink[i], 20) << "no text drawn in " << expected::text_zones[i].name;
}

TEST_F(WindowTest, RightReleaseInDayBoxRaisesGreen) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(wait_date(1, 1, 0), (rgb{21, 8, 0}));
  harness::click(p, 150, 140, harness::x_right);
  EXPECT_EQ(wait_date(1, 2, 0), (rgb{21, 16, 0}));
}

// Ways to end the program: each gives status 0, prints nothing, and shuts
// down by destroying the font, then the display, then the event queue, once
// each.
struct ending_case {
  const char *name;
  void (*end)(const program &);
  std::vector<std::string> args;
};

void PrintTo(const ending_case &c, std::ostream *os) { *os << c.name; }

const ending_case ending_cases[] = {
    {"escape", [](const program &) { harness::key("Escape"); }, {}},
    {"escape_held_down", [](const program &) { harness::key_down("Escape"); }, {}},
    {"close_control", [](const program &p) { harness::send_close(p); }, {}},
    {"escape_with_arguments", [](const program &) { harness::key("Escape"); }, {"--help", "x"}},
};

class EndingTest : public WindowTest, public testing::WithParamInterface<ending_case> {};

TEST_P(EndingTest, ExitsWithStatusZeroAndPrintsNothing) {
  harness::launch_options options;
  options.args = GetParam().args;
  options.shim = true;
  ASSERT_NO_FATAL_FAILURE(start(options));
  harness::move(p, 300, 100); // keys go to the window under the pointer
  GetParam().end(p);
  EXPECT_EQ(harness::wait_exit(p), 0);
  EXPECT_EQ(stdout_text(), "");
  EXPECT_EQ(stderr_text(), "");
  EXPECT_EQ(harness::call_log(p), "al_destroy_font\nal_destroy_display\nal_destroy_event_queue\n");
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingTest, testing::ValuesIn(ending_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A key-up of Escape alone does not end the program. Escape goes down while
// the pointer is outside the window, where the press reaches no client, and
// comes up over the window, so that the window receives the release alone;
// the harness watches the window's key events to know that it did. A click
// taken after the release shows the program still running.
TEST_F(WindowTest, EscapeKeyUpAloneKeepsRunning) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  harness::watch_keys(p);
  harness::move(p, -40, 100);
  harness::key_down("Escape");
  harness::move(p, 300, 100);
  harness::key_up("Escape");
  harness::click(p, 150, 220, harness::x_right);
  EXPECT_DATE(1, 1, 1);
  EXPECT_EQ(harness::key_events(p), "release Escape\n");
}

// Start-up failures: each gives status 1 and exactly one line on stderr,
// the whole of which the table states as the user reads it.
struct failure_case {
  const char *name;
  std::function<void(const std::string &dir, harness::launch_options &)> prepare;
  std::string line;                          // "$DIR" stands for the case's working directory
  std::vector<std::string> server_args = {}; // extra Xvfb arguments
};

void PrintTo(const failure_case &c, std::ostream *os) { *os << c.name; }

// Removes the font copied into dir and returns its path, for a case to put
// something else under that name.
std::string removed_font(const std::string &dir) {
  const std::string path = dir + "/DejaVuSans.ttf";
  unlink(path.c_str());
  return path;
}

void write_font(const std::string &dir, const std::string &bytes) {
  std::ofstream(dir + "/DejaVuSans.ttf", std::ios::binary) << bytes;
}

// A bitmap-only font (BDF) with one glyph: FreeType reads it, but it has no
// outlines to draw at the program's text size.
const char *const bitmap_font =
    "STARTFONT 2.1\n"
    "FONT -test-fixed-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
    "SIZE 8 75 75\n"
    "FONTBOUNDINGBOX 8 8 0 0\n"
    "STARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\n"
    "CHARS 1\n"
    "STARTCHAR one\nENCODING 49\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\n"
    "BITMAP\n18\n38\n18\n18\n18\n18\n18\n7E\nENDCHAR\n"
    "ENDFONT\n";

// Puts a font that tests/lab/make-test-fonts.py made into a case's working
// directory under the name the program opens.
auto made_font(const char *file) {
  return [file](const std::string &dir, harness::launch_options &) {
    std::filesystem::copy_file(std::string(MADE_FONTS_DIR "/") + file, dir + "/DejaVuSans.ttf",
                               std::filesystem::copy_options::overwrite_existing);
  };
}

// Why the font rule refuses a font whose characters are too large.
constexpr const char *oversized = "a character it would draw is over twice the font size";

std::string real_font_head(size_t n) {
  return harness::read_file(harness::font_path()).substr(0, n);
}

const failure_case failure_cases[] = {
    {"font_missing", [](const std::string &dir, harness::launch_options &) { removed_font(dir); },
     expected::font_failure_line(" $DIR", "No such file or directory")},
    {"font_empty", [](const std::string &dir, harness::launch_options &) { write_font(dir, ""); },
     expected::font_failure_line(" $DIR", "not a usable TrueType font")},
    {"font_cut_in_header",
     [](const std::string &dir, harness::launch_options &) {
       write_font(dir, real_font_head(1000));
     },
     expected::font_failure_line(" $DIR", "not a usable TrueType font")},
    {"font_cut_in_glyphs",
     [](const std::string &dir, harness::launch_options &) {
       write_font(dir, real_font_head(300000));
     },
     expected::font_failure_line(" $DIR", "not a usable TrueType font")},
    {"font_random_bytes",
     [](const std::string &dir, harness::launch_options &) {
       std::string bytes(50000, '\0');
       unsigned seed = 12345;
       for (char &c : bytes)
         c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
       write_font(dir, bytes);
     },
     expected::font_failure_line(" $DIR", "not a usable TrueType font")},
    {"font_is_directory",
     [](const std::string &dir, harness::launch_options &) {
       mkdir(removed_font(dir).c_str(), 0755);
     },
     expected::font_failure_line(" $DIR", "Is a directory")},
    {"font_unreadable",
     [](const std::string &dir, harness::launch_options &options) {
       chmod(dir.c_str(), 0755);
       chmod((dir + "/DejaVuSans.ttf").c_str(), 0);
       // Root reads any file, so run as an unprivileged user for this case,
       // from a copy of the program that user can reach wherever the build is.
       // That user gets a home of its own that it can write, as a real
       // user has: Mesa keeps its shader cache there, and says so on stderr
       // when it cannot create it.
       const std::string home = dir + "/home";
       mkdir(home.c_str(), 0700);
       if (geteuid() == 0) {
         options.wrapper = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
         options.executable = dir + "/datecolor";
         std::filesystem::copy_file(harness::program_path(), options.executable);
         const passwd *nobody = getpwnam("nobody");
         ASSERT_TRUE(nobody && chown(home.c_str(), nobody->pw_uid, nobody->pw_gid) == 0);
       }
       options.env = {"HOME=" + home, "XDG_CACHE_HOME=" + home + "/.cache"};
     },
     expected::font_failure_line(" $DIR", "Permission denied")},
    {"font_fifo",
     [](const std::string &dir, harness::launch_options &) {
       mkfifo(removed_font(dir).c_str(), 0644);
     },
     expected::font_failure_line(" $DIR", "not a regular file")},
    {"font_link_to_fifo",
     [](const std::string &dir, harness::launch_options &) {
       mkfifo((dir + "/fifo").c_str(), 0644);
       symlink("fifo", removed_font(dir).c_str());
     },
     expected::font_failure_line(" $DIR", "not a regular file")},
    {"font_link_to_device",
     [](const std::string &dir, harness::launch_options &) {
       symlink("/dev/zero", removed_font(dir).c_str());
     },
     expected::font_failure_line(" $DIR", "not a regular file")},
    {"font_bitmap_only",
     [](const std::string &dir, harness::launch_options &) { write_font(dir, bitmap_font); },
     expected::font_failure_line(" $DIR", "not a scalable TrueType or OpenType font")},
    // Fonts the font rule refuses (tests/lab/make-test-fonts.py): the rule
    // ends them at once rather than after minutes of rendering.
    {"made_font_bitmap_only", made_font("seed-bitmap-only.ttf"),
     expected::font_failure_line(" $DIR", "not a scalable TrueType or OpenType font")},
    {"made_font_glyphs_300_percent", made_font("dejavu-scaled-300.ttf"),
     expected::font_failure_line(" $DIR", oversized)},
    {"made_font_giant_outlines", made_font("dejavu-giant.ttf"),
     expected::font_failure_line(" $DIR", oversized)},
    {"made_font_units_per_em_64", made_font("dejavu-upem64.ttf"),
     expected::font_failure_line(" $DIR", oversized)},
    {"made_font_units_per_em_16", made_font("dejavu-upem16.ttf"),
     expected::font_failure_line(" $DIR", oversized)},
    {"made_font_units_per_em_16_giant", made_font("dejavu-upem16-giant.ttf"),
     expected::font_failure_line(" $DIR", oversized)},
    // The working directory cannot be named: removed after the program's
    // shell entered it, or nested past the longest path the system names.
    {"working_directory_deleted",
     [](const std::string &, harness::launch_options &options) {
       options.wrapper = {"sh", "-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$@\"",
                          "sh"};
     },
     expected::font_failure_line(", which has been deleted", "No such file or directory")},
    {"working_directory_too_long",
     [](const std::string &, harness::launch_options &options) {
       // 25 levels of 200-character names: over 5000 characters in all. Bash
       // enters it name by name (dash's cd would use the whole path) and
       // removes it afterwards, which std::filesystem cannot.
       options.wrapper = {"bash", "-c",
                          "top=$PWD; d=$(printf '%0200d' 0); i=0; while [ $i -lt 25 ]; do "
                          "mkdir $d && cd $d || exit 9; i=$((i + 1)); done; "
                          "\"$@\"; status=$?; cd \"$top\" && rm -rf \"$d\"; exit $status",
                          "bash"};
     },
     expected::font_failure_line(", whose path is too long to show", "No such file or directory")},
    {"no_display",
     [](const std::string &, harness::launch_options &options) { options.env = {"DISPLAY"}; },
     "datecolor: cannot install the mouse driver; is DISPLAY set to a running X server with "
     "OpenGL?\n"},
    {"no_opengl",
     [](const std::string &, harness::launch_options &) {},
     "datecolor: cannot open the window; is DISPLAY set to a running X server with OpenGL?\n",
     {"-extension", "GLX"}},
};

// The case's line with its working directory put in.
std::string line_for(const failure_case &c, const std::string &dir) {
  std::string line = c.line;
  const size_t at = line.find("$DIR");
  return at == std::string::npos ? line : line.replace(at, 4, dir);
}

class StartupFailureTest : public WindowTest, public testing::WithParamInterface<failure_case> {
protected:
  void SetUp() override {
    ASSERT_TRUE(harness::start_x(GetParam().server_args)) << "cannot start Xvfb";
  }
};

TEST_P(StartupFailureTest, SaysWhatFailedAndExitsWithOne) {
  harness::launch_options options;
  const std::string dir = harness::make_workdir();
  ASSERT_NO_FATAL_FAILURE(GetParam().prepare(dir, options));
  p = harness::launch(dir, options);

  EXPECT_EQ(harness::wait_exit(p), 1);
  EXPECT_EQ(stderr_text(), line_for(GetParam(), dir));
  EXPECT_EQ(stdout_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Failures, StartupFailureTest, testing::ValuesIn(failure_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
