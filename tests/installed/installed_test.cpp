// The installed package, started as a user starts it: its first frame and
// its frame after a real click against the reference painter's, Escape,
// and what it says when it cannot start.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "golden_frames.h"
#include "window_fixture.h"

namespace {

// Frames of the launcher's program: the first one, and the one after a real
// right release on the Day box.
// clang-format off
constexpr golden::date_case installed_dates[] = {
  { "first_frame_1_1_00",      1, 1, 0 },
  { "after_a_click_1_2_00",    1, 2, 0 },
};
// clang-format on

class InstalledFrameTest : public WindowTest,
                           public testing::WithParamInterface<golden::date_case> {};

TEST_P(InstalledFrameTest, WindowEqualsReferenceFrame) {
  golden::expect_reference_frame(
      GetParam(), p, [this] { start(); }, std::string("installed_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Launcher, InstalledFrameTest, testing::ValuesIn(installed_dates),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowTest, EscapeEndsItWithStatusZeroWritingNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_DATE(1, 1, 0);
  harness::move(p, 300, 100); // keys go to the window under the pointer
  harness::key("Escape");
  EXPECT_EQ(harness::wait_exit(p), 0);
  EXPECT_EQ(stderr_text(), "");
  EXPECT_EQ(stdout_text(), "");
}

// Start-up failures: the whole line and status 1. The launcher always starts
// the program beside the package's font, so the missing font is the
// installed program's own, started from a folder without one.
struct failure_case {
  const char *name;
  const char *executable;
  bool font;         // whether the working folder holds the font
  const char *unset; // an environment variable taken away, or null
  std::string line;  // "$DIR" stands for the working folder
};
void PrintTo(const failure_case &c, std::ostream *os) { *os << c.name; }

const failure_case failure_cases[] = {
    {"font_missing", INSTALLED_PROGRAM, false, nullptr,
     expected::font_failure_line(" $DIR", "No such file or directory")},
    {"no_display", DATECOLOR_EXE, true, "DISPLAY",
     "datecolor: cannot install the mouse driver; is DISPLAY set to a running X server with "
     "OpenGL?\n"},
};

class InstalledFailureTest : public WindowTest, public testing::WithParamInterface<failure_case> {};

TEST_P(InstalledFailureTest, SaysTheWholeLineAndExitsWithOne) {
  const failure_case &c = GetParam();
  const std::string dir = harness::make_workdir();
  if (!c.font)
    unlink((dir + "/DejaVuSans.ttf").c_str());
  harness::launch_options options;
  options.executable = c.executable;
  if (c.unset)
    options.env = {c.unset};
  p = harness::launch(dir, options);
  EXPECT_EQ(harness::wait_exit(p), 1);
  std::string line = c.line;
  if (const size_t at = line.find("$DIR"); at != std::string::npos)
    line.replace(at, 4, dir);
  EXPECT_EQ(stderr_text(), line);
  EXPECT_EQ(stdout_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Failures, InstalledFailureTest, testing::ValuesIn(failure_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
