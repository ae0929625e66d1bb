// SPDX-License-Identifier: MIT
// The mouse buttons of a web view that the shell answers before the engine: the click that
// activates an inactive window goes no further than the window (press and release), and the
// back and forward buttons (8 and 9), which the engine would hand the page as button 0, reach it
// as DOM buttons 3 and 4 from a script of the shell's own.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>

#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk4 {

class ButtonEvents {
 public:
  explicit ButtonEvents(WebKitWebView* view);
  ButtonEvents(const ButtonEvents&) = delete;
  ButtonEvents& operator=(const ButtonEvents&) = delete;

 private:
  gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event);
  void on_root(GObject*, GParamSpec*);
  void on_active(GObject* window, GParamSpec*);
  bool swallow_activating_click(GdkEvent* event);
  void run_extra_button_script(GdkEvent* event, bool release);

  WebKitWebView* view_;  // borrowed: the WebView that owns this outlives it
  // A press swallowed because it activated the window; its release goes with it.
  guint swallowed_button_ = 0;
  std::optional<guint32> activation_time_;  // X server time of the last activation
  glib::GObjectPtr<GtkWindow> toplevel_;
  glib::SignalConnection toplevel_active_;
  glib::SignalConnections signals_;
};

}  // namespace vask::gtk4
