// SPDX-License-Identifier: MIT
// The menu bar's layout as a GMenu of application actions ("app." names), the form both
// toolkits show, with the actions it names and the accelerators of those actions and of the
// window shortcuts that have no item.
#pragma once

#include <gio/gio.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/glib/gobject_ptr.h"
#include "shell/menu/menu_bar_layout.h"

namespace vask::glib {

// Points a disabled submenu at a disabled stateful action, which keeps it from opening.
inline constexpr std::string_view DISABLED_SUBMENU_ACTION = "disabled-submenu";
// Gives a submenu without items (Help) an action that does nothing, so it opens no empty menu.
inline constexpr std::string_view EMPTY_SUBMENU_ACTION = "empty-submenu";

// Keeps an enabled submenu without items shut: a stateful action whose state stays false.
inline constexpr std::string_view SHUT_SUBMENU_ACTION = "shut-submenu";

struct MenuModel {
  GObjectPtr<GMenu> bar;
  std::map<std::string, bool> actions;  // name -> takes a string parameter
  // Detailed action name ("app.about::id") -> its accelerators.
  std::map<std::string, std::set<std::string>> accelerators;
  bool needs_disabled_submenu = false;
  bool needs_empty_submenu = false;
  bool needs_shut_submenu = false;
};

struct MenuModelOptions {
  // Each item carries its first accelerator as its "accel" attribute, for a toolkit that shows
  // the keys of the model rather than of the application.
  bool accel_attributes = false;
  // A submenu without items keeps an empty submenu, shut by its submenu action, for a menu bar
  // that shows nothing but submenus.
  bool empty_submenus_shut = false;
};

MenuModel build_menu_model(const std::vector<menu::BarEntry>& bar, MenuModelOptions options = {});

}  // namespace vask::glib
