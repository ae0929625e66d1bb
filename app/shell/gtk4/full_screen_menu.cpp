// SPDX-License-Identifier: MIT
#include "shell/gtk4/full_screen_menu.h"

#include <vector>

#include "shell/gtk4/menu_opening.h"

namespace vask::gtk4 {

namespace {

// Shows a menu bar over a full-screen page while it is needed. Motion at the top edge or the menu
// key leads to show(), which builds the bar once from the application's menu model and afterwards
// just makes it visible. Motion away from the bar, or the closing of a menu, leads to hide()
// unless a menu is still open. Which menus are open is not stored: the popovers are collected from
// the bar's widget tree, nested ones included, whenever the question comes up.
void collect_popovers(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child)) out.push_back(child);
    collect_popovers(child, out);
  }
}

}  // namespace

FullScreenMenu::FullScreenMenu(GtkWindow* window, GtkOverlay* overlay)
    : window_(window),
      overlay_(overlay),
      motion_(glib::adopt_gobject(gtk_event_controller_motion_new())) {
  // Pointer motion anywhere in the window, seen before the page gets it.
  gtk_event_controller_set_propagation_phase(motion_.get(), GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(g_object_ref(motion_.get())));
  connections_.connect<&FullScreenMenu::on_motion>(motion_.get(), "motion", this);
}

FullScreenMenu::~FullScreenMenu() {
  // Ended first, because on_menu_closed may have posted a check that still points to this object.
  lifetime_.end();
  connections_.disconnect_all();
  // A destroyed window has let go of its controllers already.
  if (gtk_event_controller_get_widget(motion_.get()) == GTK_WIDGET(window_))
    gtk_widget_remove_controller(GTK_WIDGET(window_), motion_.get());
}

void FullScreenMenu::set_full_screen(bool full_screen) {
  full_screen_ = full_screen;
  // Entering full screen shows nothing by itself; leaving it also closes menus that are open.
  if (!full_screen) hide();
}

void FullScreenMenu::show() {
  if (!bar_) {
    GtkApplication* app = gtk_window_get_application(window_);
    GMenuModel* model = app ? gtk_application_get_menubar(app) : nullptr;
    // Without an application or a menu model no bar is made. bar_ stays empty, shown() stays
    // false, and the next call tries again.
    if (!model) return;
    bar_ = glib::ref_gobject(gtk_popover_menu_bar_new_from_model(model));
    gtk_widget_set_valign(bar_.get(), GTK_ALIGN_START);
    // Over the page it needs the window's background, which the window's own bar shows through.
    gtk_widget_add_css_class(bar_.get(), "background");
    open_menus_with_nothing_selected(bar_.get());
    std::vector<GtkWidget*> popovers;
    collect_popovers(bar_.get(), popovers);
    for (GtkWidget* popover : popovers)
      connections_.connect<&FullScreenMenu::on_menu_closed>(popover, "closed", this);
    gtk_overlay_add_overlay(overlay_, bar_.get());
  }
  gtk_widget_set_visible(bar_.get(), TRUE);
}

void FullScreenMenu::hide() {
  if (!shown()) return;
  std::vector<GtkWidget*> popovers;
  collect_popovers(bar_.get(), popovers);
  // Closing an open menu makes on_menu_closed post another check; the bar is hidden by then, so
  // that check's hide() returns at once.
  for (GtkWidget* popover : popovers) gtk_popover_popdown(GTK_POPOVER(popover));
  gtk_widget_set_visible(bar_.get(), FALSE);
}

bool FullScreenMenu::menu_open() const {
  if (!bar_) return false;
  std::vector<GtkWidget*> popovers;
  collect_popovers(bar_.get(), popovers);
  for (GtkWidget* popover : popovers)
    if (gtk_widget_get_visible(popover)) return true;
  return false;
}

bool FullScreenMenu::pointer_over_bar(double y) const {
  // Just the height counts, as the bar spans the window's width. With a bar 30 high, y = 29.5 is
  // over it and y = 30 is not; the -1 of an unknown pointer is not either.
  return shown() && y >= 0 && y < gtk_widget_get_height(bar_.get());
}

double FullScreenMenu::pointer_y() const {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (!surface) return -1;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  double x = 0, y = -1;
  // The call fails when the pointer is not over this surface; -1 then counts as away from the bar.
  if (!pointer || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) return -1;
  return y;
}

bool FullScreenMenu::show_for_menu_key(GdkEvent* event) {
  // With the bar already visible the answer is false, and the key takes its usual way to the menu.
  if (!full_screen_ || shown() || gdk_event_get_event_type(event) != GDK_KEY_PRESS) return false;
  // The mask drops lock keys, so F10 works with Caps Lock on, while Shift+F10 is refused.
  if (gdk_key_event_get_keyval(event) != GDK_KEY_F10 ||
      (gdk_event_get_modifier_state(event) & gtk_accelerator_get_default_mod_mask()) != 0)
    return false;
  show();
  // Asked again because show() makes no bar when there is no menu model.
  return shown();
}

void FullScreenMenu::on_motion(GtkEventControllerMotion*, double, double y) {
  if (!full_screen_) return;
  if (!shown()) {
    // With a bar 30 high, y = 0.5 shows it, y = 20 keeps it, and y = 45 hides it unless a menu is
    // open.
    if (y < 1) show();  // the top edge of the screen
  } else if (!menu_open() && !pointer_over_bar(y)) {
    hide();
  }
}

void FullScreenMenu::on_menu_closed(GtkPopover*) {
  // Going from one menu to the next closes the first before the second opens.
  glib::post_to_main(lifetime_.token(), [this] {
    // By now the next menu, if there is one, is visible and keeps the bar. The pointer is asked of
    // the display, since a menu can close without any motion in the window.
    if (!menu_open() && !pointer_over_bar(pointer_y())) hide();
  });
}

}  // namespace vask::gtk4
