// SPDX-License-Identifier: MIT
// The application's menu bar: the menu model realised as a GMenuModel with application actions.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/menu/menu_actions.h"
#include "shell/menu/model.h"

namespace vask::gtk {

// What the menu cannot do by itself. All are called on the main thread.
struct MenuBarActions {
  // Close Window: the close flow for the active window.
  std::function<void(GtkWindow*)> close_window;
  // Quit: the terminate path.
  std::function<void()> quit;
  // An item of the application's own was activated; the argument is its identifier.
  std::function<void(std::string)> menu_event;
  // The web view of a window, for the editing commands when the focus is not on a web view.
  // Optional: without it the window's first web view is used.
  std::function<WebKitWebView*(GtkWindow*)> web_view_for_window;
};

// The name the system reports for the running application (GLib's application name), if any.
std::optional<std::string> running_application_name();

// What the page does with `event` when it is the key of one of the installed shortcuts: the
// engine edits with the keys of the editing commands (copy, paste, undo, ...), a page script
// runs the history keys.
menu::PageRole page_role(GtkApplication* app, const GdkEventKey* event);

// Makes `menu` the application's menu bar: registers one always-enabled action per command on
// `app`, their accelerators, and the menu model (gtk_application_set_menubar). Windows show it
// as a GtkApplicationWindow does, or the desktop shows it itself. May be called before the
// application runs. Installing again replaces the previous menu and its actions. GTK gives no
// submenu the role of a Window or Help menu, so those two are realised like any other.
void install_application_menu(GtkApplication* app, const menu::Menu& menu, MenuBarActions actions);

}  // namespace vask::gtk
