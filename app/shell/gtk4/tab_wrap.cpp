// SPDX-License-Identifier: MIT
#include "shell/gtk4/tab_wrap.h"

#include <string>

#include "shell/bridge/page_scripts.h"

namespace vask::gtk4 {
namespace {

constexpr const char* kFocusWorld = "vask-focus";

}  // namespace

TabWrap::TabWrap(GtkWindow* window, WebKitWebView* view)
    : window_(window),
      view_(view),
      keys_(glib::adopt_gobject(gtk_event_controller_key_new())),
      focus_(gtk_window_get_focus(window)) {
  // Every key on its way in, before anything takes it.
  gtk_event_controller_set_propagation_phase(keys_.get(), GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(g_object_ref(keys_.get())));
  connections_.connect<&TabWrap::on_key>(keys_.get(), "key-pressed", this);
  connections_.connect<&TabWrap::on_focus_moved>(window, "notify::focus-widget", this);
}

TabWrap::~TabWrap() {
  connections_.disconnect_all();
  // A destroyed window has let go of its controllers already.
  if (gtk_event_controller_get_widget(keys_.get()) == GTK_WIDGET(window_))
    gtk_widget_remove_controller(GTK_WIDGET(window_), keys_.get());
}

gboolean TabWrap::on_key(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state) {
  // Shift comes first, and the page may hand it back only after the Tab that follows.
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys));
  if (event && gdk_key_event_is_modifier(event)) return FALSE;
  const bool tab =
      keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab;
  const guint mods = state & gtk_accelerator_get_default_mod_mask();
  if (tab && (mods & ~GDK_SHIFT_MASK) == 0 && gtk_window_get_focus(window_) == GTK_WIDGET(view_))
    tab_forward_ = keyval != GDK_KEY_ISO_Left_Tab && (mods & GDK_SHIFT_MASK) == 0;
  else
    tab_forward_.reset();
  return FALSE;
}

void TabWrap::on_focus_moved(GObject*, GParamSpec*) {
  GtkWidget* focus = gtk_window_get_focus(window_);
  const bool left_view = focus_ == GTK_WIDGET(view_) && focus != GTK_WIDGET(view_);
  focus_ = focus;
  if (!left_view || !tab_forward_) return;
  // The view gave the focus away on the page's Tab: its order ran out.
  const bool forward = *tab_forward_;
  tab_forward_.reset();
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  const std::string script = bridge::tab_wrap_script(forward);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      kFocusWorld, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vask::gtk4
