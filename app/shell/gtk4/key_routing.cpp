// SPDX-License-Identifier: MIT
#include "shell/gtk4/key_routing.h"

#include <chrono>
#include <cstring>

#include "shell/gtk4/menu_bar.h"

namespace vask::gtk4 {

namespace {

// Decides, key by key, whether the page or the shell's shortcuts come first. A capture controller
// sees a key before the focus does, and arrive() works out its turn and keeps it in arrival_. A
// key that goes to the view is noted in waiting_, because the page may hand the same event back
// for a second pass. The bubble controller gets what the focus left over and runs the shell's keys
// on it. When the page stops responding, the presses still waiting are offered to the shortcuts
// instead.
constexpr const char* kMenuBarKeyController = "gtk-window-menubar-accel";

// These fields tell one key event from another: two presses of the same key differ in time, and
// its press and release differ in the last field. That is how a second pass is recognised.
core::KeyStroke stroke_of(GdkEvent* event) {
  return core::KeyStroke{gdk_event_get_time(event), gdk_key_event_get_keyval(event),
                         static_cast<std::uint16_t>(gdk_key_event_get_keycode(event)),
                         gdk_event_get_modifier_state(event),
                         gdk_event_get_event_type(event) == GDK_KEY_PRESS};
}

// The caller gets a reference of its own, or an empty pointer when no controller has the name.
// Controllers may be unnamed, hence the null test before strcmp.
glib::GObjectPtr<GtkEventController> named_controller(GtkWidget* widget, const char* name) {
  auto controllers = glib::adopt_gobject(gtk_widget_observe_controllers(widget));
  const guint count = g_list_model_get_n_items(controllers.get());
  for (guint i = 0; i < count; ++i) {
    auto controller =
        glib::adopt_gobject(GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers.get(), i)));
    const char* own = gtk_event_controller_get_name(controller.get());
    if (own && std::strcmp(own, name) == 0) return controller;
  }
  return {};
}

// Runs the shortcut of a shortcut controller whose key `event` is, on `widget`.
bool run_shortcut_of(GtkEventController* controller, GtkWidget* widget, GdkEvent* event) {
  GListModel* shortcuts = G_LIST_MODEL(controller);
  const guint count = g_list_model_get_n_items(shortcuts);
  for (guint i = 0; i < count; ++i) {
    auto item = glib::adopt_gobject(g_list_model_get_item(shortcuts, i));
    if (!GTK_IS_SHORTCUT(item.get())) continue;
    GtkShortcut* shortcut = GTK_SHORTCUT(item.get());
    // A partial match does not count, and FALSE leaves mnemonics out. If the matching action
    // declines, the loop goes on to the next shortcut.
    if (gtk_shortcut_trigger_trigger(gtk_shortcut_get_trigger(shortcut), event, FALSE) ==
            GDK_KEY_MATCH_EXACT &&
        gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut),
                                     GTK_SHORTCUT_ACTION_EXCLUSIVE, widget,
                                     gtk_shortcut_get_arguments(shortcut)))
      return true;
  }
  return false;
}

// The window takes over the added reference; the returned one keeps the controller valid for the
// router even after the window has dropped it.
glib::GObjectPtr<GtkEventController> add_key_controller(GtkWindow* window,
                                                        GtkPropagationPhase phase) {
  auto keys = glib::adopt_gobject(gtk_event_controller_key_new());
  gtk_event_controller_set_propagation_phase(keys.get(), phase);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(g_object_ref(keys.get())));
  return keys;
}

}  // namespace

// The menu bar's controller, if found, is switched off but not removed: in GTK_PHASE_NONE it gets
// no events by itself, yet it still lists its shortcuts, and run_shell_keys() runs them when their
// turn comes.
KeyRouter::KeyRouter(GtkWindow* window, ShellKeys shell_keys)
    : window_(window),
      shell_keys_(std::move(shell_keys)),
      capture_(add_key_controller(window, GTK_PHASE_CAPTURE)),
      bubble_(add_key_controller(window, GTK_PHASE_BUBBLE)),
      menu_bar_key_(named_controller(GTK_WIDGET(window), kMenuBarKeyController)) {
  // GTK opens the menu bar on its key before the focus gets the key.
  if (menu_bar_key_)
    gtk_event_controller_set_propagation_phase(menu_bar_key_.get(), GTK_PHASE_NONE);
  connections_.connect<&KeyRouter::on_capture_press>(capture_.get(), "key-pressed", this);
  connections_.connect<&KeyRouter::on_capture_release>(capture_.get(), "key-released", this);
  // Releases have no bubble handler, as shortcuts run on presses.
  connections_.connect<&KeyRouter::on_bubble_press>(bubble_.get(), "key-pressed", this);
}

KeyRouter::~KeyRouter() {
  connections_.disconnect_all();
  view_connections_.disconnect_all();
  // A destroyed window has let go of its controllers already.
  for (GtkEventController* keys : {capture_.get(), bubble_.get()})
    if (gtk_event_controller_get_widget(keys) == GTK_WIDGET(window_))
      gtk_widget_remove_controller(GTK_WIDGET(window_), keys);
  // Gives the menu key back to GTK, in the phase that runs before the focus gets the key.
  if (menu_bar_key_)
    gtk_event_controller_set_propagation_phase(menu_bar_key_.get(), GTK_PHASE_CAPTURE);
}

void KeyRouter::watch(WebKitWebView* view) {
  // The old view's handlers and waiting keys go before its reference is dropped, so nothing of the
  // old page is matched with the new one. A null view is allowed: then focus_is_view() is false
  // and page_answers() is true.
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
  if (!view_) return false;
  GtkWidget* focus = gtk_window_get_focus(window_);
  GtkWidget* view = GTK_WIDGET(view_.get());
  return focus && (focus == view || gtk_widget_is_ancestor(focus, view));
}

bool KeyRouter::page_answers() const {
  // With no view there is nothing to wait for, so that counts as answering.
  return !view_ || webkit_web_view_get_is_web_process_responsive(view_.get());
}

bool KeyRouter::run_shell_keys(GdkEvent* event) {
  // The order is the precedence: the shell's own keys, then application shortcuts, then the menu
  // bar's key. The first to take the event ends the search, so one press runs one action.
  if (shell_keys_ && shell_keys_(event)) return true;
  if (activate_application_shortcut(window_, event)) return true;
  return menu_bar_key_ && run_shortcut_of(menu_bar_key_.get(), GTK_WIDGET(window_), event);
}

core::KeyTurn KeyRouter::arrive(GdkEvent* event) {
  const core::KeyStroke stroke = stroke_of(event);
  const core::KeyAnswer answer = waiting_.handed_back(stroke);
  // Only a key the page handed back needs its role.
  const core::KeyFacts key{
      answer, stroke.press, focus_is_view(), page_answers(),
      answer == core::KeyAnswer::Unhandled ? page_role(window_, event) : menu::PageRole::None};
  // Kept for the bubble pass of the same event. The last field starts false and is set by
  // on_capture_press once the key is noted as sent to the page.
  arrival_ = Arrival{stroke, core::key_turn(key), false};
  return arrival_.turn;
}

gboolean KeyRouter::on_capture_press(GtkEventControllerKey* keys, guint, guint, GdkModifierType) {
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys));
  const core::KeyTurn turn = arrive(event);
  // Taken here, the key never reaches the view: the stalled page does not get it.
  if (turn == core::KeyTurn::ShortcutsFirst && run_shell_keys(event)) return TRUE;
  // A key whose turn was ShortcutsFirst but which no shortcut took also gets here and is sent to
  // the page like any other. Shortcuts and Settled are left out, so those keys are not noted as
  // waiting.
  if (turn != core::KeyTurn::Shortcuts && turn != core::KeyTurn::Settled && focus_is_view()) {
    // The event is referenced because it may be run long after this handler has returned.
    waiting_.sent(arrival_.stroke, GdkEventPtr(gdk_event_ref(event)),
                  std::chrono::steady_clock::now());
    arrival_.given_to_page = true;
  }
  // A key handed back, or run already, goes on to the view too: it expects its second pass.
  return FALSE;
}

void KeyRouter::on_capture_release(GtkEventControllerKey* keys, guint, guint, GdkModifierType) {
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys));
  // Releases are noted too, so that one coming back can be matched. This signal has no return
  // value, so a release goes on in any case.
  if (arrive(event) == core::KeyTurn::Focus && focus_is_view())
    waiting_.sent(arrival_.stroke, GdkEventPtr(gdk_event_ref(event)),
                  std::chrono::steady_clock::now());
}

gboolean KeyRouter::on_bubble_press(GtkEventControllerKey* keys, guint, guint, GdkModifierType) {
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys));
  const core::KeyStroke stroke = stroke_of(event);
  // arrival_ may hold another key, and then its turn says nothing about this one. For a match,
  // Settled stops the key with no shortcut run. A key noted as sent is withdrawn, since it is run
  // just below; left waiting, a later stall could run it again. The exchange makes sure that
  // happens once.
  if (stroke == arrival_.stroke) {
    if (arrival_.turn == core::KeyTurn::Settled) return TRUE;
    // On its first pass: the view let it by, so the page never got it.
    if (std::exchange(arrival_.given_to_page, false)) waiting_.withdraw(stroke);
  }
  return run_shell_keys(event);
}

void KeyRouter::on_responsive_changed(GObject*, GParamSpec*) {
  // The signal comes for both changes; just the one to unresponsive has work to do.
  if (page_answers()) return;
  const auto run = [this](GdkEventPtr& event) {
    // Run now, unless the page would paste (or go back, ...) a second time once it answers.
    if (!core::run_while_page_stalls(page_role(window_, event.get()))) return false;
    // The result tells the caller whether the key was run, as the false above does for a key left
    // alone.
    return run_shell_keys(event.get());
  };
  waiting_.run_unanswered_presses(std::chrono::steady_clock::now(), run);
}

void KeyRouter::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason) {
  // The ended process can no longer hand these keys back, and a later stall should not find them
  // as unanswered.
  waiting_.clear();
}

}  // namespace vask::gtk4
