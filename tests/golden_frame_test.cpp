// The whole window, pixel for pixel, against a reference frame that
// reference_painter draws from the layout's values written in it, under the
// same X server and GL driver as the program.
#include <gtest/gtest.h>
#include <string>

#include "golden_frames.h"
#include "window_fixture.h"

namespace {

class GoldenFrameTest : public WindowTest, public testing::WithParamInterface<golden::date_case> {};

TEST_P(GoldenFrameTest, WindowEqualsReferenceFrame) {
  const golden::date_case &c = GetParam();
  std::string painter_error;
  const harness::image want = golden::reference_frame(c, painter_error);
  ASSERT_EQ(want.pixels.size(), static_cast<size_t>(harness::width) * harness::height)
      << "the reference painter showed no window: " << painter_error;

  ASSERT_NO_FATAL_FAILURE(start());
  golden::step_to(p, c);
  ASSERT_EQ(wait_date(c.month, c.day, c.year), expected::swatch(c.month, c.day, c.year));

  // The frame with the date's swatch shows; wait for it to match in full.
  const harness::image got = golden::wait_frame(p, want);
  if (!(got == want))
    ADD_FAILURE() << golden::mismatch(std::string("golden_") + c.name, got, want);
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenFrameTest, testing::ValuesIn(golden::dates),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
