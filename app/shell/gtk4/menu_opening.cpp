// SPDX-License-Identifier: MIT
#include "shell/gtk4/menu_opening.h"

#include "shell/glib/gobject_ptr.h"

namespace vask::gtk4 {

namespace {

// Set on a menu while it is open with its first item focused but not shown as selected.
constexpr const char* kNothingSelectedKey = "vask-menu-nothing-selected";

bool nothing_selected(GtkWidget* menu) {
  return g_object_get_data(G_OBJECT(menu), kNothingSelectedKey) != nullptr;
}

void set_nothing_selected(GtkWidget* menu, bool value) {
  g_object_set_data(G_OBJECT(menu), kNothingSelectedKey, value ? GINT_TO_POINTER(1) : nullptr);
}

GtkWidget* focused_item(GtkWidget* menu) {
  GtkRoot* root = gtk_widget_get_root(menu);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  return focus != nullptr && gtk_widget_is_ancestor(focus, menu) ? focus : nullptr;
}

// GTK focuses the first item once the menu is shown; the focus stays (the menu's keys go to
// it), the selection goes.
gboolean unselect_focused_item(gpointer data) {
  auto menu = glib::adopt_gobject(GTK_WIDGET(data));
  if (!nothing_selected(menu.get())) return G_SOURCE_REMOVE;
  if (GtkWidget* item = focused_item(menu.get()))
    gtk_widget_unset_state_flags(item, GTK_STATE_FLAG_SELECTED);
  return G_SOURCE_REMOVE;
}

void on_map(GtkWidget* menu, gpointer) {
  set_nothing_selected(menu, true);
  g_idle_add(unselect_focused_item, g_object_ref(menu));
}

void on_unmap(GtkWidget* menu, gpointer) { set_nothing_selected(menu, false); }

gboolean on_key_pressed(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType,
                        gpointer) {
  GtkWidget* menu = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys));
  if (!nothing_selected(menu)) return FALSE;
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys));
  if (event != nullptr && gdk_key_event_is_modifier(event)) return FALSE;
  switch (keyval) {
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      // The first item, which has the focus already.
      set_nothing_selected(menu, false);
      if (focused_item(menu) == nullptr) gtk_widget_child_focus(menu, GTK_DIR_TAB_FORWARD);
      if (GtkWidget* item = focused_item(menu))
        gtk_widget_set_state_flags(item, GTK_STATE_FLAG_SELECTED, FALSE);
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return TRUE;  // nothing is selected to run
    default:
      // Up goes to the last item, Left and Right to the next menu, as from none.
      set_nothing_selected(menu, false);
      return FALSE;
  }
}

// The pointer selects what it is over.
void on_motion(GtkEventControllerMotion* motion, double, double, gpointer) {
  set_nothing_selected(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(motion)), false);
}

void watch(GtkWidget* menu) {
  g_signal_connect_after(menu, "map", G_CALLBACK(on_map), nullptr);
  g_signal_connect(menu, "unmap", G_CALLBACK(on_unmap), nullptr);
  // The menu owns its controllers and so the handlers.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), nullptr);
  gtk_widget_add_controller(menu, keys);
  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "motion", G_CALLBACK(on_motion), nullptr);
  gtk_widget_add_controller(menu, motion);
}

}  // namespace

void open_menus_with_nothing_selected(GtkWidget* bar) {
  // Each title of the bar holds its menu.
  for (GtkWidget* title = gtk_widget_get_first_child(bar); title != nullptr;
       title = gtk_widget_get_next_sibling(title))
    for (GtkWidget* child = gtk_widget_get_first_child(title); child != nullptr;
         child = gtk_widget_get_next_sibling(child))
      if (GTK_IS_POPOVER_MENU(child)) watch(child);
}

}  // namespace vask::gtk4
