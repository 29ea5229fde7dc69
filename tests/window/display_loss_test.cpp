// Losing the display under the running program, in each way a desktop can
// take it away: the X server killed or told to end, the client disconnected
// (as xkill or a window manager does), the window destroyed by another
// client. Each must end the program with one line and status 1, never a
// signal or a hang; each way is repeated to show it is not luck.
#include <csignal>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>

#include "window_fixture.h"

// Xlib after the test headers: its macros would otherwise clash with them.
#include <X11/Xlib.h>

namespace {

struct loss_case {
  const char *name;
  void (*take_display)(const harness::program &);
};

void PrintTo(const loss_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const loss_case loss_cases[] = {
  { "server_killed",      [](const harness::program &) { harness::kill_server(SIGKILL); } },
  { "server_terminated",  [](const harness::program &) { harness::kill_server(SIGTERM); } },
  { "client_disconnected",
    [](const harness::program &p) {
      XKillClient(harness::connection(), p.window);
      XSync(harness::connection(), False);
    } },
  { "window_destroyed",
    [](const harness::program &p) {
      XDestroyWindow(harness::connection(), p.window);
      XSync(harness::connection(), False);
    } },
};
// clang-format on

constexpr int repeats = 5;
// Ending takes well under a second; the deadline only keeps a hang from
// holding the suite.
constexpr double exit_deadline = 10;

class DisplayLossTest : public WindowTest,
                        public testing::WithParamInterface<std::tuple<loss_case, int>> {};

TEST_P(DisplayLossTest, EndsWithOneLineAndStatusOne) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));
  std::get<0>(GetParam()).take_display(p);

  EXPECT_EQ(harness::wait_exit(p, exit_deadline), 1) << "stderr: " << stderr_text();
  const std::string err = stderr_text();
  EXPECT_EQ(err.rfind("datecolor: lost the connection to the display", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "want exactly one line: " << err;
  EXPECT_EQ(stdout_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Losses, DisplayLossTest,
                         testing::Combine(testing::ValuesIn(loss_cases),
                                          testing::Range(1, repeats + 1)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

} // namespace
