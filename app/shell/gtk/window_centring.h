// SPDX-License-Identifier: MIT
// Centres a realized, not yet shown window on X11 by its frame, which the window manager adds.
#pragma once

#include <gtk/gtk.h>

namespace vask::gtk {

// Moves the window so that its frame is centred (somewhat above the middle) on the primary
// monitor's work area. Asks the window manager for the frame's size first and waits briefly for
// it; without an answer the frame counts as the client area alone. Does nothing off X11, where
// the compositor places windows.
void centre_frame(GtkWindow* window);

}  // namespace vask::gtk
