// SPDX-License-Identifier: MIT
// Tab and Shift+Tab stay inside the page. When the page's Tab order runs off either end, the
// engine moves the focus on within the window (onto a widget of its own inside the view): nothing
// visibly focused, a blur for the page, and the keys that follow go nowhere. The window gives
// the focus back to the view instead and the page's order starts again at its other end.
#pragma once

#include <gtk/gtk.h>

#include "shell/webkit/engine.h"

#include <optional>

#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk4 {

class TabWrap {
 public:
  // For as long as both live; main thread.
  TabWrap(GtkWindow* window, WebKitWebView* view);
  ~TabWrap();
  TabWrap(const TabWrap&) = delete;
  TabWrap& operator=(const TabWrap&) = delete;

 private:
  gboolean on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state);
  void on_focus_moved(GObject*, GParamSpec*);

  GtkWindow* window_;    // not owned
  WebKitWebView* view_;  // not owned
  glib::GObjectPtr<GtkEventController> keys_;
  GtkWidget* focus_ = nullptr;           // the focus before the latest move; only compared
  std::optional<bool> tab_forward_;      // the latest key the page was given was Tab (forward)
  glib::SignalConnections connections_;  // last: gone before the rest
};

}  // namespace vask::gtk4
