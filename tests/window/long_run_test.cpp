// Long runs: resident memory under a stream of releases, and memcheck over a
// short scripted run.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "window_fixture.h"

using harness::x_left;
using harness::x_right;

namespace {

// Rounds of 100 releases that step the month back and forth, plus one that
// raises the year, so that each round ends on a date of its own to wait for.
TEST_F(WindowTest, ResidentMemoryStaysFlatUnderReleases) {
  constexpr int rounds = 40, warm_up_rounds = 5;
  constexpr long allowed_growth_kib = 1024;
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(wait_date(1, 1, 0), expected::swatch(1, 1, 0));

  long after_warm_up = 0, highest = 0;
  for (int round = 1; round <= rounds; ++round) {
    for (int i = 0; i < 50; ++i) {
      harness::click(p, 150, 80, x_right);
      harness::click(p, 150, 80, x_left);
    }
    harness::click(p, 150, 220, x_right);
    ASSERT_EQ(wait_date(1, 1, round, 30), expected::swatch(1, 1, round)) << "round " << round;
    const long rss = harness::resident_kib(p);
    ASSERT_GT(rss, 0);
    if (round == warm_up_rounds)
      after_warm_up = rss;
    if (round > warm_up_rounds)
      highest = std::max(highest, rss);
  }
  RecordProperty("resident_kib_after_warm_up", std::to_string(after_warm_up));
  RecordProperty("resident_kib_highest", std::to_string(highest));
  EXPECT_LE(highest - after_warm_up, allowed_growth_kib)
      << "resident memory grew from " << after_warm_up << " KiB to " << highest << " KiB";
}

// The program's own source files, as memcheck names them in stack frames.
const char *const own_sources[] = {"(main.cpp:", "(screen.cpp:", "(date_fields.cpp:"};

// Memcheck's reports whose first frame past the allocator lies in the
// program's own code. Each report is a block of lines ended by a blank one.
std::vector<std::string> own_reports(const std::string &log) {
  std::vector<std::string> found;
  std::istringstream in(log);
  std::string line, block;
  bool first_frame_seen = false, ours = false;
  while (std::getline(in, line)) {
    const size_t body = line.find("== ");
    const std::string text = body == std::string::npos ? line : line.substr(body + 3);
    if (text.empty()) {
      if (ours)
        found.push_back(block);
      block.clear();
      first_frame_seen = ours = false;
      continue;
    }
    block += text + "\n";
    const bool frame = text.find("   at ") == 0 || text.find("   by ") == 0;
    if (!frame || first_frame_seen || text.find("vg_replace_malloc") != std::string::npos ||
        text.find("vgpreload") != std::string::npos)
      continue;
    first_frame_seen = true;
    for (const char *source : own_sources)
      ours |= text.find(source) != std::string::npos;
  }
  if (ours)
    found.push_back(block);
  return found;
}

TEST_F(WindowTest, MemcheckFindsNoErrorInOwnCode) {
  const std::string dir = harness::make_workdir();
  // Softpipe keeps memcheck away from llvmpipe's generated code.
  harness::launch_options options;
  options.env = {"GALLIUM_DRIVER=softpipe"};
  options.wrapper = {"valgrind",
                     "--log-file=" + dir + "/valgrind.log",
                     "--leak-check=full",
                     "--show-leak-kinds=definite",
                     "--errors-for-leak-kinds=definite",
                     "--keep-debuginfo=yes",
                     "--num-callers=40"};
  p = harness::launch(dir, options);
  ASSERT_TRUE(harness::wait_window(p, 180)) << harness::read_file(dir + "/valgrind.log");
  harness::click(p, 150, 150, x_right);
  ASSERT_EQ(wait_date(1, 2, 0, 120), expected::swatch(1, 2, 0));
  harness::move(p, 300, 100);
  harness::key("Escape");
  ASSERT_EQ(harness::wait_exit(p, 180), 0);

  const std::string log = harness::read_file(dir + "/valgrind.log");
  ASSERT_NE(log.find("ERROR SUMMARY"), std::string::npos) << log;
  for (const std::string &report : own_reports(log))
    ADD_FAILURE() << "memcheck report in the program's code:\n" << report;
}

} // namespace
