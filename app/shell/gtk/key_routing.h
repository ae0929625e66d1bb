// SPDX-License-Identifier: MIT
// Key order for windows that hold a web view: the page first, then the menu's accelerators.
//
// GTK 3 normally runs accelerators before the focused widget, so Ctrl+A would select all even
// when the page handles it. The router propagates the key to the focus first. The web view
// takes every key at first and, when the page does not consume it, hands the same event to the
// window again; on that second pass propagation reports it unhandled and the accelerators,
// mnemonics and key bindings get it.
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
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "shell/core/key_turn.h"
#include "shell/core/page_key_queue.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"
#include "shell/menu/menu_actions.h"

namespace vask::gtk {

struct GdkEventDeleter {
  void operator()(GdkEvent* e) const noexcept { gdk_event_free(e); }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventDeleter>;

// Routes a window's key presses and releases. Main thread only; must not outlive the window.
class KeyRouter {
 public:
  // Runs before the window's accelerators and mnemonics for a key the focus did not take;
  // true: it took the key.
  using ShellKeys = std::function<bool(GdkEventKey*)>;
  // What the page does with a key of the shell's shortcuts it is given.
  using PageRoleOf = std::function<menu::PageRole(const GdkEventKey*)>;

  explicit KeyRouter(GtkWindow* window, ShellKeys shell_keys = {}, PageRoleOf page_role = {});
  ~KeyRouter();
  KeyRouter(const KeyRouter&) = delete;
  KeyRouter& operator=(const KeyRouter&) = delete;

  // The web view that gets keys first and whose engine says when its page stops answering.
  void watch(WebKitWebView* view);

 private:
  // Always returns TRUE: letting GTK's default handler run as well would send the key back to
  // the view and loop without end.
  gboolean on_key(GtkWidget*, GdkEventKey* event);
  void on_responsive_changed(GObject*, GParamSpec*);
  void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason);

  bool focus_is_view() const;
  bool page_answers() const;
  bool run_shell_keys(GdkEventKey* event);  // the window's own shortcuts; true: one acted
  menu::PageRole role_of(const GdkEventKey* event) const;

  GtkWindow* window_;  // not owned
  ShellKeys shell_keys_;
  PageRoleOf page_role_;
  glib::GObjectPtr<WebKitWebView> view_;
  core::PageKeyQueue<GdkEventPtr> waiting_;  // keys the page was given and owes an answer for
  glib::SignalConnections window_connections_;
  glib::SignalConnections view_connections_;
};

// Focus first, then accelerators, for a window without a web view (a dialog); the routing
// lives as long as the window.
void route_keys_page_first(GtkWindow* window);

// Makes a dialog over `parent` a window of parent's application with the routing above, so the
// application's shortcuts (Ctrl+Q) act from it. Nothing happens without a parent or application.
void share_application_shortcuts(GtkWindow* dialog, GtkWindow* parent);

}  // namespace vask::gtk
