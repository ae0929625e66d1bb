// SPDX-License-Identifier: MIT
#include "shell/gtk4/dialog_window.h"

#include <cstring>

#include "shell/glib/gobject_ptr.h"
#include "shell/gtk4/menu_bar.h"

namespace vask::gtk4 {
namespace {

// GTK runs a window's application shortcuts in the capture phase, before the focused widget;
// in the bubble phase they get only the keys the focus left. The window's shortcut manager
// files the controller by its phase when it is added, so it is added again.
void run_application_shortcuts_last(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  glib::GObjectPtr<GtkEventController> shortcuts;
  auto controllers = glib::adopt_gobject(gtk_widget_observe_controllers(widget));
  const guint count = g_list_model_get_n_items(controllers.get());
  for (guint i = 0; i < count && !shortcuts; ++i) {
    auto controller =
        glib::adopt_gobject(GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers.get(), i)));
    const char* name = gtk_event_controller_get_name(controller.get());
    if (GTK_IS_SHORTCUT_CONTROLLER(controller.get()) && name != nullptr &&
        std::strcmp(name, "gtk-application-shortcuts") == 0)
      shortcuts = std::move(controller);
  }
  if (!shortcuts || gtk_event_controller_get_propagation_phase(shortcuts.get()) == GTK_PHASE_BUBBLE)
    return;
  gtk_widget_remove_controller(widget, shortcuts.get());
  gtk_event_controller_set_propagation_phase(shortcuts.get(), GTK_PHASE_BUBBLE);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(g_object_ref(shortcuts.get())));
}

}  // namespace

GtkWindow* window_of(GtkWidget* widget) {
  GtkRoot* root = widget != nullptr ? gtk_widget_get_root(widget) : nullptr;
  return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

void join_application(GtkWindow* dialog, GtkApplication* app) {
  if (app == nullptr) return;
  gtk_window_set_application(dialog, app);
  run_application_shortcuts_last(dialog);
  // The menu's keys are a list of the application's own, not its accelerators (menu_bar.h).
  add_application_shortcuts(dialog);
}

void share_application_shortcuts(GtkWindow* dialog, GtkWindow* parent) {
  if (parent != nullptr) join_application(dialog, gtk_window_get_application(parent));
}

}  // namespace vask::gtk4
