// SPDX-License-Identifier: MIT
#include "shell/menu/menu_actions.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "shell/menu/menu_bar_layout.h"
#include "shell/menu/standard_items.h"

namespace vask::menu {
namespace {

// A key the toolkit cannot parse would only show as a shortcut that never fires; two keys alike,
// among the actions' own or the menu's items, would run whichever the toolkit picks.
TEST(MenuActions, EveryKeyParsesAndNoneIsTakenTwice) {
  std::set<std::pair<guint, GdkModifierType>> seen;
  for (const auto& row : STANDARD_ITEMS) {
    if (row.action.empty() || row.key.code.empty()) continue;
    // An action's own keys replace the item's; they are counted with the actions below.
    if (!find_menu_action(row.action)->keys[0].empty()) continue;
    auto key = KeyEquivalent::create(row.key.code, row.key.modifiers);
    ASSERT_TRUE(key.has_value()) << row.action;
    auto accel = accelerator_for(row.kind, *key);
    if (!accel) continue;
    guint keyval = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(accel->c_str(), &keyval, &mods);
    seen.emplace(keyval, mods);
  }
  for (const auto& row : MENU_ACTIONS) {
    for (std::string_view accel : row.keys) {
      if (accel.empty()) continue;
      guint key = 0;
      GdkModifierType mods{};
      gtk_accelerator_parse(std::string(accel).c_str(), &key, &mods);
      EXPECT_NE(key, 0u) << row.name << ": " << accel;
      EXPECT_TRUE(seen.emplace(key, mods).second) << row.name << ": " << accel;
    }
  }
}

}  // namespace
}  // namespace vask::menu
