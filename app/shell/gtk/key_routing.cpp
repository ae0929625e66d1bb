// SPDX-License-Identifier: MIT
#include "shell/gtk/key_routing.h"

namespace vask::gtk {

gboolean handle_key_press_page_first(GtkWidget* widget, GdkEventKey* event, gpointer) {
  GtkWindow* window = GTK_WINDOW(widget);
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  if (gtk_window_activate_key(window, event)) return TRUE;
  gtk_bindings_activate_event(G_OBJECT(window), event);
  return TRUE;
}

void route_keys_page_first(GtkWindow* window) {
  g_signal_connect(window, "key-press-event", G_CALLBACK(handle_key_press_page_first), nullptr);
}

}  // namespace vask::gtk
