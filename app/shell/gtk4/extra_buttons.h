// SPDX-License-Identifier: MIT
// The mouse's back and forward buttons (8 and 9) over a web view. The engine would hand them to
// the page as its main button; the view takes them first and gives the page the DOM events of
// buttons 3 and 4, whose default (back, forward) the shell's page script runs.
#pragma once

#include <gtk/gtk.h>

#include "shell/webkit/engine.h"

#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk4 {

class ExtraButtons {
 public:
  explicit ExtraButtons(WebKitWebView* view);  // main thread; must not outlive the view
  ~ExtraButtons();
  ExtraButtons(const ExtraButtons&) = delete;
  ExtraButtons& operator=(const ExtraButtons&) = delete;

 private:
  void on_pressed(GtkGestureClick*, int n_press, double x, double y);
  void on_released(GtkGestureClick*, int n_press, double x, double y);
  void dispatch(bool release, double x, double y);

  WebKitWebView* view_;  // not owned
  glib::GObjectPtr<GtkGesture> click_;
  glib::SignalConnections connections_;  // last: gone before the rest
};

}  // namespace vask::gtk4
