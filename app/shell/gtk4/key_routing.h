// SPDX-License-Identifier: MIT
// Key order for windows that hold a web view: the page first, then the shell's shortcuts.
//
// The web view takes every key at first and, when the page does not consume it, dispatches the
// same event to the window again, capture phase to bubble phase; on that second pass it lets the
// key go past itself. The router watches both passes from the window: in the capture phase it
// learns which key arrives (new, handed back, or one it ran already); in the bubble phase,
// which only keys the focus left reach, it runs the shell's shortcuts. GTK's own menu-bar key
// (F10) runs there too, after the page.
//
// A page that does not answer holds its keys; the engine reports its web process unresponsive
// after a few seconds. From then on the shell's own shortcuts act at once without going to the
// page, and those among the keys still waiting for the page's answer act then; when the page
// answers them later they do not act again. Other keys still go to the page, which gets them
// when it runs again. Shortcuts the page carries out itself once it answers are the exception:
// the engine's editing keys (copy, paste, ...) and the history keys of the shell's page script
// wait for the page; a history key the page hands back is not run a second time.
#pragma once

#include <gtk/gtk.h>

#include "shell/webkit/engine.h"

#include <functional>
#include <memory>

#include "shell/core/key_turn.h"
#include "shell/core/page_key_queue.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk4 {

struct GdkEventUnref {
  void operator()(GdkEvent* event) const noexcept { gdk_event_unref(event); }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventUnref>;

// Routes a window's key presses and releases. Main thread only; must not outlive the window.
class KeyRouter {
 public:
  // Runs before the window's shortcuts for a key the focus did not take; true: it took the key.
  using ShellKeys = std::function<bool(GdkEvent*)>;

  explicit KeyRouter(GtkWindow* window, ShellKeys shell_keys = {});
  ~KeyRouter();
  KeyRouter(const KeyRouter&) = delete;
  KeyRouter& operator=(const KeyRouter&) = delete;

  // The web view that gets keys first and whose engine says when its page stops answering.
  void watch(WebKitWebView* view);

 private:
  gboolean on_capture_press(GtkEventControllerKey* keys, guint, guint, GdkModifierType);
  void on_capture_release(GtkEventControllerKey* keys, guint, guint, GdkModifierType);
  gboolean on_bubble_press(GtkEventControllerKey* keys, guint, guint, GdkModifierType);
  void on_responsive_changed(GObject*, GParamSpec*);
  void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason);

  // Notes the key's arrival; the turn it takes.
  core::KeyTurn arrive(GdkEvent* event);
  bool focus_is_view() const;
  bool page_answers() const;
  bool run_shell_keys(GdkEvent* event);  // the window's own shortcuts; true: one acted

  GtkWindow* window_;  // not owned
  ShellKeys shell_keys_;
  glib::GObjectPtr<GtkEventController> capture_;
  glib::GObjectPtr<GtkEventController> bubble_;
  // GTK's menu-bar key, taken out of the capture phase to run in the shortcuts' turn.
  glib::GObjectPtr<GtkEventController> menu_bar_key_;
  glib::GObjectPtr<WebKitWebView> view_;
  core::PageKeyQueue<GdkEventPtr> waiting_;  // keys the page was given and owes an answer for
  // The key passing through the window now, as its capture phase saw it.
  struct Arrival {
    core::KeyStroke stroke;
    core::KeyTurn turn = core::KeyTurn::Focus;
    bool given_to_page = false;
  } arrival_;
  glib::SignalConnections view_connections_;
  glib::SignalConnections connections_;  // last: gone before the rest
};

}  // namespace vask::gtk4
