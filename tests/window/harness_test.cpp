// The harness itself: a call against a stuck or dead X server fails the test
// process at once, saying which call it was, and leaves no process stopped.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>

#include "window_harness.h"

namespace {

// The watch limit these cases run with, and the message's spelling of it.
constexpr double short_limit = 2;

struct stuck_case {
  const char *name;
  int signal; // sent to Xvfb once the program's window shows
  void (*call)(harness::program &);
  const char *says; // extended regular expression for the harness's message
};

void PrintTo(const stuck_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const stuck_case stuck_cases[] = {
  { "grab_on_stopped_server",   SIGSTOP,
    [](harness::program &p) { harness::grab(p, 0, 0, 10, 10); },
    "harness: XGetImage on the program's window did not return within 2 s" },
  { "move_on_stopped_server",   SIGSTOP,
    [](harness::program &p) { harness::move(p, 10, 10); },
    "harness: XTranslateCoordinates on the program's window did not return within 2 s" },
  { "press_on_stopped_server",  SIGSTOP,
    [](harness::program &) { harness::press(harness::x_left); },
    "harness: XTestFakeButtonEvent \\(press\\) and XSync on :[0-9]+ did not return within 2 s" },
  { "stop_x_on_stopped_server", SIGSTOP,
    [](harness::program &) { harness::stop_x(); },
    "harness: XCloseDisplay on :[0-9]+ did not return within 2 s" },
  { "grab_on_killed_server",    SIGKILL,
    [](harness::program &p) { harness::grab(p, 0, 0, 10, 10); },
    "harness: lost the connection to the X server :[0-9]+ during XGetImage on the program's window" },
};
// clang-format on

// Where the process running a case leaves its X server's pid for the test
// process that started it.
std::string server_pid_file(pid_t test_process) {
  return testing::TempDir() + "stuck-server-" + std::to_string(test_process);
}

// Runs a case in the death test's own process: its own X server and program,
// the server stopped or killed, then the call that must not return. Ends with
// status 2 if the setup fails, and 0 if the call returns after all.
void run_stuck_case(const stuck_case &c) {
  harness::set_call_limit(short_limit);
  if (!harness::start_x()) {
    std::fprintf(stderr, "cannot start Xvfb\n");
    std::exit(2);
  }
  harness::program p = harness::launch(harness::make_workdir());
  if (!harness::wait_window(p)) {
    std::fprintf(stderr, "no window\n");
    std::exit(2);
  }
  std::ofstream(server_pid_file(getppid())) << harness::server_pid() << "\n";
  kill(harness::server_pid(), c.signal);
  c.call(p);
  std::fprintf(stderr, "the call returned\n");
  std::exit(0);
}

// The state letter of a process from /proc, or 0 if there is no such process.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
    return 0;
  return line[line.rfind(')') + 2];
}

class StuckServerTest : public testing::TestWithParam<stuck_case> {};

TEST_P(StuckServerTest, FailsFastSayingWhichCallStuck) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string pid_file = server_pid_file(getpid());
  EXPECT_EXIT(run_stuck_case(GetParam()), testing::ExitedWithCode(1), GetParam().says);

  // The server the case stopped is gone, or a zombie waiting to be reaped.
  pid_t server = 0;
  std::ifstream(pid_file) >> server;
  std::remove(pid_file.c_str());
  ASSERT_GT(server, 0) << "the case did not get as far as its X server";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char state = process_state(server);
  while (state != 0 && state != 'Z' && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state = process_state(server);
  }
  EXPECT_TRUE(state == 0 || state == 'Z') << "Xvfb " << server << " left in state " << state;
}

INSTANTIATE_TEST_SUITE_P(Harness, StuckServerTest, testing::ValuesIn(stuck_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
