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
  golden::expect_reference_frame(
      GetParam(), p, [this] { start(); }, std::string("golden_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenFrameTest, testing::ValuesIn(golden::dates),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
