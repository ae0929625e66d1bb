// SPDX-License-Identifier: MIT
// Key order for windows that hold a web view: the page first, then the menu's accelerators.
//
// GTK 3 normally runs accelerators before the focused widget, so Ctrl+A would select all even
// when the page handles it. The handler below propagates the key to the focus first. The web view
// takes every key at first and, when the page does not consume it, hands the same event to the
// window again; on that second pass propagation reports it unhandled and the accelerators,
// mnemonics and key bindings get it.
#pragma once

#include <gtk/gtk.h>

namespace vask::gtk {

// A "key-press-event" handler for a GtkWindow. Always returns TRUE: letting GTK's default
// handler run as well would send the key back to the view and loop without end.
gboolean handle_key_press_page_first(GtkWidget* window, GdkEventKey* event, gpointer unused);

// Connects handle_key_press_page_first to the window.
void route_keys_page_first(GtkWindow* window);

}  // namespace vask::gtk
