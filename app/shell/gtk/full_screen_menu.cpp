// SPDX-License-Identifier: MIT
#include "shell/gtk/full_screen_menu.h"

#include "shell/glib/gobject_ptr.h"
#include "shell/gtk/key_routing.h"

namespace vask::gtk {

namespace {

bool is_menu_bar_key(GtkWindow* window, const GdkEventKey* event) {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  gchar* accel = nullptr;
  g_object_get(settings, "gtk-menu-bar-accel", &accel, nullptr);
  glib::GCharPtr owned(accel);
  if (!accel || !*accel) return false;
  guint keyval = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accel, &keyval, &mods);
  const guint mask = gtk_accelerator_get_default_mod_mask();
  return keyval != 0 && gdk_keyval_to_lower(event->keyval) == gdk_keyval_to_lower(keyval) &&
         (event->state & mask) == (mods & mask);
}

}  // namespace

FullScreenMenu::FullScreenMenu(GtkWindow* window, GtkOverlay* overlay)
    : window_(window), overlay_(overlay) {
  // Pointer motion anywhere in the window, seen before the page gets it.
  motion_ = gtk_event_controller_motion_new(GTK_WIDGET(window));
  gtk_event_controller_set_propagation_phase(motion_, GTK_PHASE_CAPTURE);
  connections_.connect<&FullScreenMenu::on_motion>(motion_, "motion", this);
}

FullScreenMenu::~FullScreenMenu() {
  connections_.disconnect_all();
  g_object_unref(motion_);
  if (bar_) g_object_unref(bar_);
}

void FullScreenMenu::set_full_screen(bool full_screen) {
  full_screen_ = full_screen;
  if (!full_screen) hide();
}

void FullScreenMenu::show() {
  if (!bar_) {
    GtkApplication* app = gtk_window_get_application(window_);
    GMenuModel* model = app ? gtk_application_get_menubar(app) : nullptr;
    if (!model) return;
    bar_ = gtk_menu_bar_new_from_model(model);
    g_object_ref_sink(bar_);
    gtk_widget_set_valign(bar_, GTK_ALIGN_START);
    // Over the page it needs the window's background, which the window's own bar shows through.
    gtk_style_context_add_class(gtk_widget_get_style_context(bar_), GTK_STYLE_CLASS_BACKGROUND);
    gtk_widget_set_no_show_all(bar_, TRUE);
    connections_.connect<&FullScreenMenu::on_deactivate>(bar_, "deactivate", this);
    connections_.connect<&FullScreenMenu::on_leave>(bar_, "leave-notify-event", this);
    gtk_overlay_add_overlay(overlay_, bar_);
  }
  gtk_widget_show(bar_);
}

void FullScreenMenu::hide() {
  if (!bar_ || !gtk_widget_get_visible(bar_)) return;
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar_));
  gtk_widget_hide(bar_);
}

bool FullScreenMenu::menu_open() const {
  return bar_ && gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(bar_)) != nullptr;
}

int FullScreenMenu::pointer_y(const GdkEvent* event) const {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!window) return -1;
  gdouble root_x = 0, root_y = 0;
  if (event && gdk_event_get_root_coords(event, &root_x, &root_y)) {
    // The window's position as its last configure event said: no round trip per motion.
    int x = 0, y = 0;
    gdk_window_get_position(window, &x, &y);
    return static_cast<int>(root_y) - y;
  }
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return -1;
  int x = 0, y = 0;
  gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
  return y;
}

bool FullScreenMenu::pointer_over_bar(const GdkEvent* event) const {
  if (!shown()) return false;
  const int y = pointer_y(event);
  return y >= 0 && y < gtk_widget_get_allocated_height(bar_);
}

bool FullScreenMenu::show_for_menu_key(const GdkEventKey* event) {
  if (!full_screen_ || shown() || !is_menu_bar_key(window_, event)) return false;
  show();
  if (!shown()) return false;
  // Laid out at once, not on the next frame: the window opens the bar's first menu for this
  // very key, under its title, and a pop-up opened later has no key to belong to.
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(overlay_), &area);
  gtk_widget_size_allocate(GTK_WIDGET(overlay_), &area);
  return true;
}

void FullScreenMenu::on_motion(GtkEventControllerMotion*, gdouble, gdouble) {
  if (!full_screen_) return;
  GdkEventPtr event(gtk_get_current_event());
  if (!shown()) {
    if (pointer_y(event.get()) <= 0) show();  // the top edge of the screen
  } else {
    hide_when_done(event.get());
  }
}

gboolean FullScreenMenu::on_leave(GtkWidget*, GdkEventCrossing* event) {
  // Crossings caused by the menu's grabs say nothing about where the user went.
  if (event->mode == GDK_CROSSING_NORMAL && event->detail != GDK_NOTIFY_INFERIOR)
    hide_when_done(reinterpret_cast<GdkEvent*>(event));
  return FALSE;
}

void FullScreenMenu::hide_when_done(const GdkEvent* event) {
  if (!menu_open() && !pointer_over_bar(event)) hide();
}

void FullScreenMenu::on_deactivate(GtkMenuShell*) {
  if (!pointer_over_bar(nullptr)) hide();
}

}  // namespace vask::gtk
