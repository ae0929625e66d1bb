// SPDX-License-Identifier: MIT
// How a menu of the menu bar opens. GTK 4 opens one with its first item selected; the client
// opens it with none, as under GTK 3, so F10 and then the same keys reach the same item with
// either toolkit: the first Down selects the first item, Return with nothing selected runs
// nothing.
#pragma once

#include <gtk/gtk.h>

namespace vask::gtk4 {

// For every menu of `bar` (a GtkPopoverMenuBar). Main thread only.
void open_menus_with_nothing_selected(GtkWidget* bar);

}  // namespace vask::gtk4
