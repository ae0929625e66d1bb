// SPDX-License-Identifier: MIT
#include "shell/gtk/find_web_view.h"

#include "shell/glib/gobject_ptr.h"

namespace vask::gtk {

// Checks the widget, then recurses into its children, stopping at the first hit; a null widget
// gives null because both type checks fail on it.
WebKitWebView* find_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  // The list is ours to free, the widgets in it are not.
  glib::GListPtr children(gtk_container_get_children(GTK_CONTAINER(widget)));
  for (GList* l = children.get(); l; l = l->next)
    if (WebKitWebView* view = find_web_view(GTK_WIDGET(l->data))) return view;
  return nullptr;
}

}  // namespace vask::gtk
