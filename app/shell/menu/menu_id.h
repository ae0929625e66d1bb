// SPDX-License-Identifier: MIT
// Identifiers of menus, submenus and items.
#pragma once

#include <string>
#include <string_view>

namespace vask::menu {

// Reserved identifiers of the Window and Help submenus. They contain letters, so they can never
// collide with a generated identifier.
inline constexpr std::string_view WINDOW_MENU_ID = "vask-window-menu";
inline constexpr std::string_view HELP_MENU_ID = "vask-help-menu";

// The next generated identifier: the decimal text of a process-wide counter that starts at 0.
// Safe to call from any thread.
std::string next_menu_id();

}  // namespace vask::menu
