// SPDX-License-Identifier: MIT
// The find bar of a window that shows a page: a small bar over the page's top right corner
// with the text to find, where the find stands ("3 of 12 matches") and buttons for the previous
// and next match. Enter and Shift+Enter in it step through the matches; Escape closes it and
// gives the focus back to the page. Ctrl+F, F3 and Shift+F3 are the window's shortcuts.
#pragma once

#include <gtk/gtk.h>

#include "shell/webkit/engine.h"

#include "shell/core/find_matches.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk4 {

class FindBar {
 public:
  // Lies over the page in `overlay`, part of `window`; finds in `view`. Main thread only.
  FindBar(GtkWindow* window, GtkOverlay* overlay, WebKitWebView* view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // The window's find bar, if it has one.
  static FindBar* of(GtkWindow* window);

  // Shows the bar and puts the focus in its text, selected.
  void open();
  // The next or previous match; with nothing to find it opens the bar instead.
  void step(bool forward);
  // Hides the bar, takes the highlights away and gives the focus back to the page.
  void close();

  bool shown() const { return gtk_widget_get_visible(bar_.get()); }

 private:
  void on_search_changed(GtkSearchEntry*);
  gboolean on_entry_key(GtkEventControllerKey*, guint keyval, guint keycode, GdkModifierType state);
  void on_previous(GtkButton*) { step(false); }
  void on_next(GtkButton*) { step(true); }
  void on_done(GtkButton*) { close(); }
  void on_counted(WebKitFindController*, guint count);
  void on_failed(WebKitFindController*);

  void count();  // asks the engine how many matches there are
  void show_matches();

  GtkWindow* window_;                // not owned
  glib::GObjectPtr<GtkWidget> bar_;  // in the overlay
  GtkWidget* entry_;                 // the bar's children
  GtkWidget* label_;
  glib::GObjectPtr<WebKitWebView> view_;
  WebKitFindController* finder_;  // the view's
  core::FindMatches matches_;
  glib::SignalConnections connections_;  // last: gone before the rest
};

}  // namespace vask::gtk4
