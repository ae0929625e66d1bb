// SPDX-License-Identifier: MIT
#include "shell/gtk/key_routing.h"

#include <chrono>

namespace vask::gtk {

namespace {

core::KeyStroke stroke_of(const GdkEventKey* event) {
  return core::KeyStroke{event->time, event->keyval, event->hardware_keycode, event->state,
                         event->type == GDK_KEY_PRESS};
}

}  // namespace

KeyRouter::KeyRouter(GtkWindow* window, ShellKeys shell_keys, PageRoleOf page_role)
    : window_(window), shell_keys_(std::move(shell_keys)), page_role_(std::move(page_role)) {
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key), this);
}

KeyRouter::~KeyRouter() {
  g_signal_handlers_disconnect_by_data(window_, this);
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
}

void KeyRouter::watch(WebKitWebView* view) {
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
  waiting_.clear();
  view_ = glib::ref_gobject(view);
  if (!view) return;
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed),
                   this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

bool KeyRouter::focus_is_view() const {
  return view_ && gtk_window_get_focus(window_) == GTK_WIDGET(view_.get());
}

bool KeyRouter::page_answers() const {
  return !view_ || webkit_web_view_get_is_web_process_responsive(view_.get());
}

core::PageRole KeyRouter::role_of(const GdkEventKey* event) const {
  return page_role_ ? page_role_(event) : core::PageRole::None;
}

bool KeyRouter::run_shell_keys(GdkEventKey* event) {
  if (shell_keys_ && shell_keys_(event)) return true;
  return gtk_window_activate_key(window_, event);
}

gboolean KeyRouter::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<KeyRouter*>(data);
  const bool press = event->type == GDK_KEY_PRESS;
  const core::KeyStroke stroke = stroke_of(event);
  const core::KeyAnswer answer = self->waiting_.handed_back(stroke);
  // Only a key the page handed back needs its role.
  const core::KeyFacts key{
      answer, press, self->focus_is_view(), self->page_answers(),
      answer == core::KeyAnswer::Unhandled ? self->role_of(event) : core::PageRole::None};
  const core::KeyTurn turn = core::key_turn(key);

  if (turn == core::KeyTurn::ShortcutsFirst && self->run_shell_keys(event)) return TRUE;
  if (turn == core::KeyTurn::Settled) {
    // Through the view all the same: that is how it learns not to send it to the page again.
    gtk_window_propagate_key_event(self->window_, event);
    return TRUE;
  }
  // A key handed back goes through the view again too, for the same reason.
  if (gtk_window_propagate_key_event(self->window_, event)) {
    if (turn != core::KeyTurn::Shortcuts && key.focus_on_page)
      self->waiting_.sent(stroke, GdkEventPtr(gdk_event_copy(reinterpret_cast<GdkEvent*>(event))),
                          std::chrono::steady_clock::now());
    return TRUE;
  }
  if (press && self->run_shell_keys(event)) return TRUE;
  gtk_bindings_activate_event(G_OBJECT(self->window_), event);
  return TRUE;
}

void KeyRouter::on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<KeyRouter*>(data);
  if (self->page_answers()) return;
  const auto run = [self](GdkEventPtr& event) {
    // Run now, the page would paste (or go back, ...) a second time once it answers.
    if (!core::run_while_page_stalls(self->role_of(&event->key))) return false;
    return self->run_shell_keys(&event->key);
  };
  self->waiting_.run_unanswered_presses(std::chrono::steady_clock::now(), run);
}

void KeyRouter::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer data) {
  static_cast<KeyRouter*>(data)->waiting_.clear();
}

void route_keys_page_first(GtkWindow* window) {
  g_object_set_data_full(G_OBJECT(window), "vask-key-router", new KeyRouter(window),
                         [](gpointer router) { delete static_cast<KeyRouter*>(router); });
}

void share_application_shortcuts(GtkWindow* dialog, GtkWindow* parent) {
  GtkApplication* app = parent != nullptr ? gtk_window_get_application(parent) : nullptr;
  if (app == nullptr) return;
  gtk_window_set_application(dialog, app);
  route_keys_page_first(dialog);
}

}  // namespace vask::gtk
