// SPDX-License-Identifier: MIT
#include "shell/gtk/key_routing.h"

#include <chrono>

namespace vask::gtk {

namespace {

// Offers a window's keys to the focused widget before the shortcuts and remembers those the page
// has yet to answer. on_key() asks the waiting_ queue whether the page handed the key back, and
// core::key_turn picks the order from that and the state of focus and page. Keys the web view
// takes are queued as copies; if the web process stops responding, on_responsive_changed() runs
// shortcuts for the queued presses. A new view or a terminated process empties the queue.
core::KeyStroke stroke_of(const GdkEventKey* event) {
  return core::KeyStroke{event->time, event->keyval, event->hardware_keycode, event->state,
                         event->type == GDK_KEY_PRESS};
}

}  // namespace

KeyRouter::KeyRouter(GtkWindow* window, ShellKeys shell_keys, PageRoleOf page_role)
    : window_(window), shell_keys_(std::move(shell_keys)), page_role_(std::move(page_role)) {
  window_connections_.connect<&KeyRouter::on_key>(window_, "key-press-event", this);
  window_connections_.connect<&KeyRouter::on_key>(window_, "key-release-event", this);
}

KeyRouter::~KeyRouter() {
  window_connections_.disconnect_all();
  view_connections_.disconnect_all();
}

// Connections and waiting keys belong to the former view, so both go before its reference is
// dropped. Null leaves the router without a view.
void KeyRouter::watch(WebKitWebView* view) {
  view_connections_.disconnect_all();
  waiting_.clear();
  view_ = glib::ref_gobject(view);
  if (!view) return;
  view_connections_.connect<&KeyRouter::on_responsive_changed>(
      view, "notify::is-web-process-responsive", this);
  view_connections_.connect<&KeyRouter::on_web_process_terminated>(view, "web-process-terminated",
                                                                   this);
}

bool KeyRouter::focus_is_view() const {
  return view_ && gtk_window_get_focus(window_) == GTK_WIDGET(view_.get());
}

// Without a view there is no page to wait for, so it counts as answering.
bool KeyRouter::page_answers() const {
  return !view_ || webkit_web_view_get_is_web_process_responsive(view_.get());
}

menu::PageRole KeyRouter::role_of(const GdkEventKey* event) const {
  return page_role_ ? page_role_(event) : menu::PageRole::None;
}

// When the callback returns false the window's accelerators and mnemonics still get the key;
// MainWindow relies on this to show the menu bar first and have the window open its menu.
bool KeyRouter::run_shell_keys(GdkEventKey* event) {
  if (shell_keys_ && shell_keys_(event)) return true;
  return gtk_window_activate_key(window_, event);
}

gboolean KeyRouter::on_key(GtkWidget*, GdkEventKey* event) {
  const bool press = event->type == GDK_KEY_PRESS;
  const core::KeyStroke stroke = stroke_of(event);
  const core::KeyAnswer answer = waiting_.handed_back(stroke);
  // Only a key the page handed back needs its role.
  const core::KeyFacts key{
      answer, press, focus_is_view(), page_answers(),
      answer == core::KeyAnswer::Unhandled ? role_of(event) : menu::PageRole::None};
  const core::KeyTurn turn = core::key_turn(key);

  if (turn == core::KeyTurn::ShortcutsFirst && run_shell_keys(event)) return TRUE;
  if (turn == core::KeyTurn::Settled) {
    // Through the view all the same: that is how it learns not to send it to the page again.
    gtk_window_propagate_key_event(window_, event);
    return TRUE;
  }
  // A key handed back goes through the view again too, for the same reason.
  if (gtk_window_propagate_key_event(window_, event)) {
    // focus_on_page was read before propagation, since handling the key can move the focus. The
    // event is copied because GTK frees its own once handling ends.
    if (turn != core::KeyTurn::Shortcuts && key.focus_on_page)
      waiting_.sent(stroke, GdkEventPtr(gdk_event_copy(reinterpret_cast<GdkEvent*>(event))),
                    std::chrono::steady_clock::now());
    return TRUE;
  }
  // Shortcuts act on the press only; a release goes straight on to the key bindings.
  if (press && run_shell_keys(event)) return TRUE;
  gtk_bindings_activate_event(G_OBJECT(window_), event);
  return TRUE;
}

void KeyRouter::on_responsive_changed(GObject*, GParamSpec*) {
  // The property also notifies when the page recovers, and then nothing is to be run.
  if (page_answers()) return;
  const auto run = [this](GdkEventPtr& event) {
    // Run now, the page would paste (or go back, ...) a second time once it answers.
    if (!core::run_while_page_stalls(role_of(&event->key))) return false;
    return run_shell_keys(&event->key);
  };
  waiting_.run_unanswered_presses(std::chrono::steady_clock::now(), run);
}

void KeyRouter::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason) {
  // The process that owed the answers is gone.
  waiting_.clear();
}

void route_keys_page_first(GtkWindow* window) {
  // The window's data owns the router and deletes it; a second call for the same window replaces
  // the first router.
  g_object_set_data_full(G_OBJECT(window), "vask-key-router", new KeyRouter(window),
                         [](gpointer router) { delete static_cast<KeyRouter*>(router); });
}

void share_application_shortcuts(GtkWindow* dialog, GtkWindow* parent) {
  GtkApplication* app = parent != nullptr ? gtk_window_get_application(parent) : nullptr;
  if (app == nullptr) return;
  // GTK looks up application accelerators through the window's application, so without this
  // run_shell_keys() would not find them.
  gtk_window_set_application(dialog, app);
  route_keys_page_first(dialog);
}

}  // namespace vask::gtk
