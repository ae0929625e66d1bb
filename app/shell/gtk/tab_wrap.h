// SPDX-License-Identifier: MIT
// Tab and Shift+Tab stay inside the page. When the page's Tab order runs off either end, the
// engine hands the focus to the window, which would give it to the web-view widget itself:
// nothing visibly focused, a blur for the page, nothing for a screen reader to say. The window
// keeps the focus on the view instead and the page's order starts again at its other end.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vask::gtk {

// For as long as view lives; view is the only widget of window that takes the focus.
void keep_tab_in_page(GtkWindow* window, WebKitWebView* view);

}  // namespace vask::gtk
