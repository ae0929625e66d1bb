// SPDX-License-Identifier: MIT
// Centres a window on X11 by its frame, which the window manager adds.
#pragma once

#include <gtk/gtk.h>

namespace vask::gtk4 {

// Before the window is first shown (it must be realized): asks the window manager for the
// frame's size and waits briefly for it. Remembers where the frame goes, so that it is centred
// (somewhat above the middle) on the monitor's work area. Nothing off X11, where the compositor
// places windows.
class FrameCentring {
 public:
  explicit FrameCentring(GtkWindow* window);
  // Right after the window was asked to show: moves its X window there. The window manager
  // takes the move after it placed the newly mapped window, as the requests keep their order.
  void move_after_map();

 private:
  GtkWindow* window_;  // borrowed: the window outlives this
  bool pending_ = false;
  int x_ = 0, y_ = 0;
};

}  // namespace vask::gtk4
