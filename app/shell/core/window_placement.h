// SPDX-License-Identifier: MIT
// Where a window that asks to be centred goes: its frame (decorations included), not its client
// area, centred across the work area and somewhat above the middle.
#pragma once

namespace vask::core {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The top-left corner of the frame around a client area of client_width x client_height: centred
// horizontally, with a third of the spare height above and two thirds below. A frame larger
// than the work area starts at its left or top edge.
ScreenPoint centred_frame_origin(const ScreenRect& work_area, int client_width, int client_height,
                                 const FrameExtents& extents);

}  // namespace vask::core
