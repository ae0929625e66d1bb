// SPDX-License-Identifier: MIT
#include "shell/gtk4/window_keys.h"

#include "shell/gtk4/main_window.h"
#include "shell/gtk4/menu_opening.h"

namespace vask::gtk4 {

// Wires a page window's menu and keyboard helpers together, each attached to the window, the view
// or both. The menu bar appears only when the window has an application with a menu model. The
// full-screen menu must exist before the key router and the full-screen callback, since both hold
// its raw pointer.
WindowKeys::WindowKeys(MainWindow& window, WebKitWebView* view) : window_(window) {
  GtkWindow* gtk_window = window.gtk_window();
  GtkApplication* app = gtk_window_get_application(gtk_window);
  if (GMenuModel* model = app ? gtk_application_get_menubar(app) : nullptr) {
    GtkWidget* bar = gtk_popover_menu_bar_new_from_model(model);
    open_menus_with_nothing_selected(bar);
    window.set_top_bar(bar);
  }
  full_screen_menu_ = std::make_unique<FullScreenMenu>(gtk_window, window.overlay());
  keys_ =
      std::make_unique<KeyRouter>(gtk_window, [menu = full_screen_menu_.get()](GdkEvent* event) {
        // Shown, the bar is there for the window's own handling of the key: not taken.
        menu->show_for_menu_key(event);
        return false;
      });
  keys_->watch(view);
  find_bar_ = std::make_unique<FindBar>(gtk_window, window.overlay(), view);
  extra_buttons_ = std::make_unique<ExtraButtons>(view);
  tab_wrap_ = std::make_unique<TabWrap>(gtk_window, view);
  window.on_full_screen(
      [menu = full_screen_menu_.get()](bool entered) { menu->set_full_screen(entered); });
}

// The window outlives this object, so its callback is replaced before full_screen_menu_, which
// that callback points to, is destroyed.
WindowKeys::~WindowKeys() { window_.on_full_screen({}); }

}  // namespace vask::gtk4
