// SPDX-License-Identifier: MIT
#include "shell/core/window_placement.h"

#include <algorithm>

namespace vask::core {

ScreenPoint centred_frame_origin(const ScreenRect& work_area, int client_width, int client_height,
                                 const FrameExtents& extents) {
  const int frame_width = client_width + extents.left + extents.right;
  const int frame_height = client_height + extents.top + extents.bottom;
  const int spare_width = std::max(0, work_area.width - frame_width);
  const int spare_height = std::max(0, work_area.height - frame_height);
  return {work_area.x + spare_width / 2, work_area.y + spare_height / 3};
}

}  // namespace vask::core
