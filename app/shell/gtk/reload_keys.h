// SPDX-License-Identifier: MIT
// Reload keys of a window that shows a web view: F5 and Ctrl+R load the page again, Shift+F5
// and Ctrl+Shift+R load it again from the network, bypassing the cache. They are window actions
// with accelerators and no menu item, so they reach the window only when the page does not
// consume the key (the page-first key order).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vask::gtk {

inline constexpr const char* kReloadAction = "reload";
inline constexpr const char* kReloadFromNetworkAction = "reload-from-network";

// Adds the two actions to window (a GtkApplicationWindow; other windows are left alone) and
// their keys to the window's application. The actions hold view weakly.
void install_reload_keys(GtkWindow* window, WebKitWebView* view);

}  // namespace vask::gtk
