// SPDX-License-Identifier: MIT
// The application's menu bar: the menu model realised as a GMenuModel with application actions,
// shown by each GtkApplicationWindow (a GtkPopoverMenuBar). Its keys are not the application's
// accelerators: the engine hands those to the window before the page, so they live in a list of
// shortcuts of the application's own that each window runs after the page (key_routing.h) or
// after its focused widget (add_application_shortcuts).
#pragma once

#include <gtk/gtk.h>

#include "shell/webkit/engine.h"

#include <functional>
#include <string>

#include "shell/core/page_key_queue.h"
#include "shell/menu/menu_actions.h"
#include "shell/menu/model.h"

namespace vask::gtk4 {

// What the menu cannot do by itself. All are called on the main thread.
struct MenuBarActions {
  // Close Window: the close flow for the active window.
  std::function<void(GtkWindow*)> close_window;
  // Quit: the terminate path.
  std::function<void()> quit;
  // An item of the application's own was activated; the argument is its identifier.
  std::function<void(std::string)> menu_event;
  // About: shows the panel over the active window (null when there is none).
  std::function<void(GtkWindow*, const menu::AboutDetails&)> about;
  // The web view of a window, for the editing commands when the focus is not on a web view.
  // Optional: without it the window's first web view is used.
  std::function<WebKitWebView*(GtkWindow*)> web_view_for_window;
};

// Makes `menu` the application's menu bar: one always-enabled action per command on `app`, the
// shortcuts of the commands and the menu model (gtk_application_set_menubar). May be called
// before the application runs. Installing again replaces the previous menu, its actions and its
// shortcuts (in every window).
void install_application_menu(GtkApplication* app, const menu::Menu& menu, MenuBarActions actions);

// Runs the installed shortcut `event` is the key of, on `window`; true: one ran.
bool activate_application_shortcut(GtkWindow* window, GdkEvent* event);

// What the page does with `event` when it is the key of one of the installed shortcuts: the
// engine edits with the keys of the editing commands (copy, paste, undo, ...), a page script
// runs the history keys.
menu::PageRole page_role(GtkWindow* window, GdkEvent* event);

// Gives a window without a web view (a dialog of the application) the installed shortcuts,
// after its focused widget's own keys. The window must belong to the application.
void add_application_shortcuts(GtkWindow* window);

}  // namespace vask::gtk4
