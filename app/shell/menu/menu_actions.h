// SPDX-License-Identifier: MIT
// The actions of the menu bar, one row each: what the action runs on, the desktop's own keys for
// it and what the page does with such a key. A standard item names its row's action; the rows
// without an item (the reload, history and find keys) are shortcuts only. Keys are in the
// desktop's accelerator syntax; like every shortcut they reach the window only when the page
// does not consume the key. The toolkit layer maps each action to its handler.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "shell/menu/menu_bar_layout.h"
#include "shell/menu/standard_items.h"

namespace vask::menu {

// What the action needs before it runs. A dialog such as About can only be closed, so the
// actions on the window itself want one of the application's windows.
enum class ActionScope { Application, Window, ApplicationWindow };

// What the page itself does with the action's key when it is given the key.
enum class PageRole {
  None,   // nothing: the shell runs it when the page hands it back
  Edits,  // the engine edits with it where the page edits (paste, undo, ...)
  Runs,   // a page script of the shell's runs it unless the page prevents it; the engine keeps
          // the key (the arrows scroll), so it never comes back to the shell
};

struct MenuAction {
  std::string_view name;
  ActionScope scope = ActionScope::Application;
  // The desktop's own keys; an unused place is empty. They take the place of an item's key
  // equivalent (full screen is F11 whatever the item's key says).
  std::array<std::string_view, 2> keys{};
  PageRole page = PageRole::None;
  bool shortcut_only = false;  // no menu item: installed with every menu bar
};

inline constexpr auto MENU_ACTIONS = [] {
  using enum ActionScope;
  using A = MenuAction;
  return std::array{
      A{.name = "copy", .page = PageRole::Edits},
      A{.name = "cut", .page = PageRole::Edits},
      A{.name = "paste", .page = PageRole::Edits},
      A{.name = "paste-as-plain-text", .page = PageRole::Edits},
      A{.name = "delete", .page = PageRole::Edits},
      A{.name = "select-all", .page = PageRole::Edits},
      A{.name = "undo", .page = PageRole::Edits},
      A{.name = "redo", .page = PageRole::Edits},
      A{.name = "actual-size"},
      A{.name = "zoom-in"},
      A{.name = "zoom-out"},
      A{.name = "hide"},
      A{.name = "show-all"},
      A{.name = "bring-all-to-front"},
      A{.name = "quit"},
      A{.name = "about"},
      A{.name = MENU_EVENT_ACTION},
      A{.name = "close-window", .scope = Window},
      A{.name = "minimize", .scope = ApplicationWindow},
      A{.name = "zoom", .scope = ApplicationWindow},
      // F11 is how this desktop toggles full screen.
      A{.name = "toggle-full-screen", .scope = ApplicationWindow, .keys = {"F11", ""}},
      A{.name = "reload",
        .scope = ApplicationWindow,
        .keys = {"F5", "<Primary>r"},
        .shortcut_only = true},
      // Past the cache.
      A{.name = "reload-from-network",
        .scope = ApplicationWindow,
        .keys = {"<Shift>F5", "<Primary><Shift>r"},
        .shortcut_only = true},
      A{.name = "go-back",
        .scope = ApplicationWindow,
        .keys = {"<Alt>Left", ""},
        .page = PageRole::Runs,
        .shortcut_only = true},
      A{.name = "go-forward",
        .scope = ApplicationWindow,
        .keys = {"<Alt>Right", ""},
        .page = PageRole::Runs,
        .shortcut_only = true},
      A{.name = "find",
        .scope = ApplicationWindow,
        .keys = {"<Primary>f", ""},
        .shortcut_only = true},
      A{.name = "find-next", .scope = ApplicationWindow, .keys = {"F3", ""}, .shortcut_only = true},
      A{.name = "find-previous",
        .scope = ApplicationWindow,
        .keys = {"<Shift>F3", ""},
        .shortcut_only = true},
  };
}();

constexpr const MenuAction* find_menu_action(std::string_view name) {
  for (const auto& action : MENU_ACTIONS)
    if (action.name == name) return &action;
  return nullptr;
}

// Exactly one row has the name. (Names, not pointers: a sanitised build cannot compare the
// table's addresses at compile time.)
constexpr bool is_menu_action(std::string_view name) {
  return std::ranges::count(MENU_ACTIONS, name, &MenuAction::name) == 1;
}

static_assert(std::ranges::all_of(MENU_ACTIONS,
                                  [](const MenuAction& action) {
                                    return is_menu_action(action.name);
                                  }),
              "one row per action");
static_assert(std::ranges::all_of(STANDARD_ITEMS,
                                  [](const StandardItemRow& row) {
                                    return row.action.empty() || is_menu_action(row.action);
                                  }),
              "every standard item's action is a row");
static_assert(std::ranges::all_of(MENU_ACTIONS,
                                  [](const MenuAction& action) {
                                    return !action.shortcut_only || !action.keys[0].empty();
                                  }),
              "a shortcut has a key");

}  // namespace vask::menu
