// SPDX-License-Identifier: MIT
#include "shell/menu/menu_bar_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/menu/default_menu.h"

namespace vask::menu {
namespace {

using K = StandardItemKind;

// "label -> action [accel]" per item, "--" between sections.
std::vector<std::string> describe(const BarEntry& submenu) {
  std::vector<std::string> out;
  for (std::size_t s = 0; s < submenu.sections.size(); ++s) {
    if (s > 0) out.emplace_back("--");
    for (const auto& item : submenu.sections[s]) {
      std::string line = item.label;
      if (item.action) {
        line += " -> " + item.action->name;
        if (item.action->accelerator) line += " [" + *item.action->accelerator + "]";
      }
      out.push_back(line);
    }
  }
  return out;
}

TEST(MenuBarLayout, DefaultMenuAsTheDesktopShowsIt) {
  auto menu = build_default_menu(DefaultMenuInputs{.product_name = "VASK ops",
                                                   .version = "0.1.0",
                                                   .publisher = std::nullopt,
                                                   .copyright = std::nullopt,
                                                   .system_application_name = "VASK ops"});
  ASSERT_TRUE(menu.has_value());
  auto bar = layout_menu_bar(*menu);
  ASSERT_EQ(bar.size(), 6u);

  std::vector<std::string> titles;
  for (const auto& sub : bar) titles.push_back(sub.label);
  EXPECT_THAT(titles, ::testing::ElementsAre("VASK ops", "File", "Edit", "View", "Window", "Help"));

  // Services and Hide Others have no counterpart here; the separator that only framed Services
  // leaves no empty section behind.
  EXPECT_THAT(describe(bar[0]), ::testing::ElementsAre("About VASK ops -> about", "--",
                                                       "Hide VASK ops -> hide [<Primary>h]", "--",
                                                       "Quit VASK ops -> quit [<Primary>q]"));
  EXPECT_THAT(describe(bar[1]),
              ::testing::ElementsAre("C_lose Window -> close-window [<Primary>w]"));
  EXPECT_THAT(describe(bar[2]),
              ::testing::ElementsAre(
                  "Undo -> undo [<Primary>z]", "Redo -> redo [<Shift><Primary>z]", "--",
                  "Cu_t -> cut [<Primary>x]", "_Copy -> copy [<Primary>c]",
                  "_Paste -> paste [<Primary>v]", "Select _All -> select-all [<Primary>a]"));
  EXPECT_THAT(describe(bar[3]),
              ::testing::ElementsAre("Toggle Full Screen -> toggle-full-screen [F11]"));
  EXPECT_THAT(describe(bar[4]),
              ::testing::ElementsAre("_Minimize -> minimize [<Primary>m]", "Zoom -> zoom", "--",
                                     "C_lose Window -> close-window [<Primary>w]"));
  EXPECT_TRUE(bar[5].sections.empty());
  EXPECT_TRUE(bar[5].is_submenu);

  // The About action names its item so the handler finds that item's details.
  EXPECT_EQ(bar[0].sections[0][0].action->target, menu->submenus[0].entries[0].standard()->id);
  for (const auto& sub : bar)
    for (const auto& section : sub.sections)
      for (const auto& item : section) EXPECT_TRUE(item.enabled) << item.label;
}

TEST(MenuBarLayout, AcceleratorsMapModifiersAndKeypad) {
  auto key = [](const char* code, Modifiers m) { return KeyEquivalent::create(code, m).value(); };
  using M = Modifier;
  EXPECT_EQ(accelerator_for(K::PasteAndMatchStyle,
                            key("KeyV", Modifiers(M::Option) | M::Shift | M::Command)),
            "<Shift><Alt><Primary>v");
  // Control has no counterpart; the rest of the combination stays.
  EXPECT_EQ(accelerator_for(K::EmojiAndSymbols, key("Space", M::Control | M::Command)),
            "<Primary>space");
  EXPECT_EQ(accelerator_for(std::nullopt, key("NumpadAdd", M::Command)), "<Primary>KP_Add");
  EXPECT_EQ(accelerator_for(K::FullScreen, std::nullopt), "F11");
  EXPECT_EQ(accelerator_for(K::Maximize, std::nullopt), std::nullopt);
}

TEST(MenuBarLayout, OwnDisabledAndHeaderItems) {
  auto header = StandardItem::create(K::SectionHeader).value();
  header.text = "Tools";
  auto disabled_copy = StandardItem::create(K::Copy).value();
  disabled_copy.enabled = false;
  auto own = CustomItem::create(
      "&Reload Data", KeyEquivalent::create("KeyR", Modifier::Command).value(), true, "reload");
  auto speak = StandardItem::create(K::StartSpeaking).value();
  auto nested =
      Submenu::create("&More", {MenuEntry{CustomItem::create("Deep", std::nullopt)}}, false);
  Menu menu = Menu::create(
      {Submenu::create("Tools", {MenuEntry{header}, MenuEntry{disabled_copy}, MenuEntry{own},
                                 MenuEntry{speak}, MenuEntry{nested}})});

  auto bar = layout_menu_bar(menu);
  ASSERT_EQ(bar.size(), 1u);
  ASSERT_EQ(bar[0].sections.size(), 1u);
  const auto& items = bar[0].sections[0];
  ASSERT_EQ(items.size(), 4u);  // Start Speaking has no counterpart

  EXPECT_EQ(items[0].label, "Tools");
  EXPECT_FALSE(items[0].enabled);
  EXPECT_FALSE(items[0].action.has_value());

  EXPECT_FALSE(items[1].enabled);
  EXPECT_EQ(items[1].action->name, DISABLED_ACTION);
  EXPECT_EQ(items[1].action->accelerator, std::nullopt);

  EXPECT_EQ(items[2].label, "_Reload Data");
  EXPECT_EQ(items[2].action->name, MENU_EVENT_ACTION);
  EXPECT_EQ(items[2].action->target, "reload");
  EXPECT_EQ(items[2].action->accelerator, "<Primary>r");

  EXPECT_TRUE(items[3].is_submenu);
  EXPECT_FALSE(items[3].enabled);
  EXPECT_EQ(items[3].label, "_More");
  ASSERT_EQ(items[3].sections.size(), 1u);
  EXPECT_EQ(items[3].sections[0][0].action->target, nested.entries[0].id());
}

}  // namespace
}  // namespace vask::menu
