// SPDX-License-Identifier: MIT
// The menu bar of a window in full screen. The page keeps the whole screen; the bar lies over
// its top edge while the user reaches for it, as in a desktop browser: it shows when the
// pointer touches the top edge of the screen or on the menu-bar key (F10, which then opens the
// first menu), and hides again when its menu closes or the pointer leaves it.
#pragma once

#include <gtk/gtk.h>

#include "shell/glib/gobject_ptr.h"
#include "shell/glib/main_loop.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk4 {

class FullScreenMenu {
 public:
  // `overlay` is the window's content; the bar is laid over it. Both belong to `window`.
  FullScreenMenu(GtkWindow* window, GtkOverlay* overlay);
  ~FullScreenMenu();
  FullScreenMenu(const FullScreenMenu&) = delete;
  FullScreenMenu& operator=(const FullScreenMenu&) = delete;

  // The window entered or left full screen. Outside it the bar is never shown.
  void set_full_screen(bool full_screen);

  // The menu-bar key, when the page did not take it: shows the bar so that the window's
  // handling of the key then opens its first menu. True when it showed the bar.
  bool show_for_menu_key(GdkEvent* event);

  bool shown() const { return bar_ && gtk_widget_get_visible(bar_.get()); }

 private:
  void on_motion(GtkEventControllerMotion*, double x, double y);
  void on_menu_closed(GtkPopover*);

  void show();
  void hide();
  bool menu_open() const;
  bool pointer_over_bar(double y) const;
  double pointer_y() const;  // asked of the display; negative when unknown

  GtkWindow* window_;                // not owned
  GtkOverlay* overlay_;              // not owned
  glib::GObjectPtr<GtkWidget> bar_;  // in the overlay once made; made on first use
  glib::GObjectPtr<GtkEventController> motion_;
  bool full_screen_ = false;
  glib::SignalConnections connections_;
  glib::Lifetime lifetime_;  // last: ends first
};

}  // namespace vask::gtk4
