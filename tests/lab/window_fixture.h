// A test fixture with its own X server and helpers to start the program and
// watch the date it shows.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "expected_frame.h"
#include "window_harness.h"

class WindowTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(harness::start_x()) << "cannot start Xvfb"; }
  void TearDown() override { harness::stop_x(); }

  // Starts the program in a fresh working directory and waits for its first
  // frame.
  void start(const harness::launch_options &options = {}) {
    p = harness::launch(harness::make_workdir(), options);
    ASSERT_TRUE(harness::wait_window(p)) << "no window; stderr: " << stderr_text();
  }

  // Waits until the swatch shows the date's color; returns the color seen.
  harness::rgb wait_date(int month, int day, int year, double seconds = 10) {
    return harness::wait_pixel(p, expected::swatch_x, expected::swatch_y,
                               expected::swatch(month, day, year), seconds);
  }

  std::string stderr_text() const { return harness::read_file(p.dir + "/stderr"); }
  std::string stdout_text() const { return harness::read_file(p.dir + "/stdout"); }

  harness::program p;
};

// Asserts that the window shows the date, waiting for it to get there.
#define EXPECT_DATE(m, d, y)                                                                       \
  EXPECT_EQ(wait_date(m, d, y), expected::swatch(m, d, y)) << "want " << m << "/" << d << "/" << y
