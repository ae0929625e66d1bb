// SPDX-License-Identifier: MIT
// The window's icon from the program's own pixels. GTK takes icons from the icon theme only; on
// X11 the window manager reads _NET_WM_ICON, which is set here. Wayland compositors take the
// icon from the desktop entry the application identifier names.
#pragma once

#include <gtk/gtk.h>

#include "shell/core/configuration.h"

namespace vask::gtk4 {

// Sets a realized window's icon where the display server takes one from the client.
void set_window_icon(GtkWindow* window, const core::Icon& icon);

}  // namespace vask::gtk4
