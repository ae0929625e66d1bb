// SPDX-License-Identifier: MIT
// The menu bar of a window in full screen. The page keeps the whole screen; the bar lies over
// its top edge while the user reaches for it, as in a desktop browser: it shows when the
// pointer touches the top edge of the screen or on the menu-bar key (F10, which then opens the
// first menu), and hides again when its menu closes or the pointer leaves it.
#pragma once

#include <gtk/gtk.h>

#include "shell/glib/signal_connection.h"

namespace vask::gtk {

class FullScreenMenu {
 public:
  // `overlay` is the window's content; the bar is laid over it. Both belong to `window`.
  FullScreenMenu(GtkWindow* window, GtkOverlay* overlay);
  ~FullScreenMenu();
  FullScreenMenu(const FullScreenMenu&) = delete;
  FullScreenMenu& operator=(const FullScreenMenu&) = delete;

  // The window entered or left full screen. Outside it the bar is never shown.
  void set_full_screen(bool full_screen);

  // The menu-bar key, when the page did not take it: shows the bar, laid out, so that the
  // window's handling of the key then opens its first menu. True when it showed the bar.
  bool show_for_menu_key(const GdkEventKey* event);

  bool shown() const { return bar_ && gtk_widget_get_visible(bar_); }

 private:
  void on_motion(GtkEventControllerMotion*, gdouble, gdouble);
  gboolean on_leave(GtkWidget*, GdkEventCrossing* event);
  void on_deactivate(GtkMenuShell*);

  void show();
  void hide();
  void hide_when_done(const GdkEvent* event);  // unless a menu is open or the pointer is on it
  bool menu_open() const;
  // The pointer's height under the window's top edge, from the event being handled (without
  // one, asked of the display).
  int pointer_y(const GdkEvent* event) const;
  bool pointer_over_bar(const GdkEvent* event) const;

  GtkWindow* window_;                     // not owned
  GtkOverlay* overlay_;                   // not owned
  GtkWidget* bar_ = nullptr;              // owned by the overlay; made on first use
  GtkEventController* motion_ = nullptr;  // owned
  bool full_screen_ = false;
  glib::SignalConnections connections_;
};

}  // namespace vask::gtk
