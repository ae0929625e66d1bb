// SPDX-License-Identifier: MIT
#include "shell/core/window_placement.h"

#include <gtest/gtest.h>

namespace vask::core {
namespace {

struct Case {
  const char* what;
  ScreenRect work_area;
  int width;
  int height;
  FrameExtents extents;
  ScreenPoint expected;
};

TEST(CentredFrameOrigin, CentresTheFrameAboveTheMiddle) {
  const Case cases[] = {
      // 1920 x 1200 screen, a 1440 x 985 client area under a 1 px border and a 23 px title bar:
      // 1442 x 1009 frame, 478 and 191 px to spare.
      {"framed", {0, 0, 1920, 1200}, 1440, 985, {1, 1, 23, 1}, {239, 63}},
      {"no frame", {0, 0, 1920, 1200}, 1440, 985, {}, {240, 71}},
      // A panel takes the top 30 px: the work area is what counts.
      {"work area offset", {0, 30, 1920, 1170}, 1440, 985, {1, 1, 23, 1}, {239, 83}},
      {"second monitor", {1920, 0, 1280, 1024}, 1024, 700, {}, {2048, 108}},
      {"taller than the work area", {0, 30, 1280, 770}, 1024, 800, {0, 0, 20, 0}, {128, 30}},
      {"wider than the work area", {10, 0, 800, 600}, 1024, 300, {}, {10, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(centred_frame_origin(c.work_area, c.width, c.height, c.extents), c.expected);
  }
}

}  // namespace
}  // namespace vask::core
