// SPDX-License-Identifier: MIT
// What every dialog of the client shares: it is a window of the application, so the
// application's shortcuts (Ctrl+Q) act from it, and its focused widget gets a key before them.
#pragma once

#include <gtk/gtk.h>

namespace vask::gtk4 {

// The window that holds widget, or null.
GtkWindow* window_of(GtkWidget* widget);

// Makes a dialog over `parent` a window of parent's application, whose shortcuts then run after
// the focused widget (an entry keeps Ctrl+A). Nothing happens without a parent or application.
void share_application_shortcuts(GtkWindow* dialog, GtkWindow* parent);

// The same for a dialog of `app` (the About panel).
void join_application(GtkWindow* dialog, GtkApplication* app);

}  // namespace vask::gtk4
