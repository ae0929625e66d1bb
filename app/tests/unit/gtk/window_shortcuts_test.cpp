// SPDX-License-Identifier: MIT
#include "shell/menu/window_shortcuts.h"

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

// A key the toolkit cannot parse would only show as a shortcut that never fires; two rows with
// one key, here or among the menu's items, would run whichever the toolkit picks.
TEST(WindowShortcuts, EveryKeyParsesAndNoneIsTakenTwice) {
  std::set<std::pair<guint, GdkModifierType>> seen;
  for (const auto& row : STANDARD_ITEMS) {
    if (row.action.empty() || row.key.code.empty()) continue;
    auto key = KeyEquivalent::create(row.key.code, row.key.modifiers);
    ASSERT_TRUE(key.has_value()) << row.action;
    auto accel = accelerator_for(row.kind, *key);
    if (!accel) continue;
    guint keyval = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(accel->c_str(), &keyval, &mods);
    seen.emplace(keyval, mods);
  }
  for (const auto& row : WINDOW_SHORTCUTS) {
    EXPECT_FALSE(row.accelerators[0].empty()) << row.action;
    for (std::string_view accel : row.accelerators) {
      if (accel.empty()) continue;
      guint key = 0;
      GdkModifierType mods{};
      gtk_accelerator_parse(std::string(accel).c_str(), &key, &mods);
      EXPECT_NE(key, 0u) << row.action << ": " << accel;
      EXPECT_TRUE(seen.emplace(key, mods).second) << row.action << ": " << accel;
    }
  }
}

}  // namespace
}  // namespace vask::menu
