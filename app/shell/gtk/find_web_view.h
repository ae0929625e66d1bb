// SPDX-License-Identifier: MIT
// The web view inside a widget tree.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vask::gtk {

// The widget itself when it is a web view, else the first one among its children, depth first;
// null when there is none.
WebKitWebView* find_web_view(GtkWidget* widget);

}  // namespace vask::gtk
