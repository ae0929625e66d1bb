// SPDX-License-Identifier: MIT
#include "shell/menu/default_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "shell/menu/menu_id.h"
#include "shell/menu/mnemonic.h"

namespace vask::menu {
namespace {

using K = StandardItemKind;

DefaultMenuInputs vask_inputs(std::optional<std::string> system_name = "VASK ops") {
  return DefaultMenuInputs{.product_name = "VASK ops",
                           .version = "0.1.0",
                           .publisher = std::nullopt,
                           .copyright = std::nullopt,
                           .system_application_name = std::move(system_name)};
}

// Modifiers are written in one fixed order, Control, Option, Shift, Command, and the strings in
// `kExpectedRows` rely on it: Option and Command with "h" gives "Option+Command+h". An item with
// no key gives "", so its row ends right after "| ".
std::string describe_key(const std::optional<KeyEquivalent>& key) {
  if (!key) return "";
  std::string out;
  if (key->modifiers().has(Modifier::Control)) out += "Control+";
  if (key->modifiers().has(Modifier::Option)) out += "Option+";
  if (key->modifiers().has(Modifier::Shift)) out += "Shift+";
  if (key->modifiers().has(Modifier::Command)) out += "Command+";
  return out + key->character();
}

// One row per object in creation order: "submenu title" or "  item text | key".
struct Row {
  std::string id;
  std::string text;
};

// Rows in creation order (items before the submenu that holds them, the bar last).
std::vector<Row> creation_order(const Menu& menu) {
  std::vector<Row> rows;
  // These are positions in the bar, listed in the order the submenus are built. A submenu added to
  // the bar needs its index here too, or its rows are silently left out.
  const std::vector<std::size_t> order{4, 5, 0, 1, 2, 3};  // Window, Help, app, File, Edit, View
  for (std::size_t index : order) {
    const auto& sub = menu.submenus.at(index);
    for (const auto& entry : sub.entries) {
      // The result is dereferenced unchecked, so each entry has to be a standard item. Separators
      // are too: with empty text and no key they come out as "   | ".
      const auto& item = *entry.standard();
      rows.push_back({item.id, "  " + remove_mnemonic_markers(item.text) + " | " +
                                   describe_key(item.key_equivalent)});
    }
    rows.push_back({sub.id, remove_mnemonic_markers(sub.title)});
  }
  rows.push_back({menu.id, "<bar>"});
  return rows;
}

// There are 28 rows. Two of them, "Window" and "Help", take no number, which leaves 26 numbers: 0
// to 25 when counting starts at zero.
const std::vector<std::string> kExpectedRows{
    "  Minimize | Command+m",
    "  Zoom | ",
    "   | ",
    "  Close Window | Command+w",
    "Window",
    "Help",
    "  About VASK ops | ",
    "   | ",
    "  Services | ",
    "   | ",
    "  Hide VASK ops | Command+h",
    "  Hide Others | Option+Command+h",
    "   | ",
    "  Quit VASK ops | Command+q",
    "VASK ops",
    "  Close Window | Command+w",
    "File",
    "  Undo | Command+z",
    "  Redo | Shift+Command+z",
    "   | ",
    "  Cut | Command+x",
    "  Copy | Command+c",
    "  Paste | Command+v",
    "  Select All | Command+a",
    "Edit",
    "  Toggle Full Screen | Control+Command+f",
    "View",
    "<bar>",
};

// Identifiers every object takes, in creation order; the two reserved ones take no number.
std::vector<std::string> expected_ids(unsigned base) {
  std::vector<std::string> ids;
  unsigned next = base;
  for (const auto& row : kExpectedRows) {
    // Item rows start with two spaces, so only submenu titles can match here; "  Close Window |
    // Command+w" does not. From base 0, Minimize to the first Close Window get 0 to 3, the two
    // reserved rows leave `next` alone, and About gets 4.
    if (row == "Window")
      ids.emplace_back(WINDOW_MENU_ID);
    else if (row == "Help")
      ids.emplace_back(HELP_MENU_ID);
    else
      ids.push_back(std::to_string(next++));
  }
  return ids;
}

// The base for the expected identifiers is read from the first row, Minimize, so this test proves
// that the numbers are consecutive but not where they start.
TEST(DefaultMenu, TitlesItemsKeysAndIdentifiersInCreationOrder) {
  auto menu = build_default_menu(vask_inputs());
  ASSERT_TRUE(menu.has_value()) << menu.error().message();

  std::vector<std::string> texts, ids;
  for (const auto& row : creation_order(*menu)) {
    texts.push_back(row.text);
    ids.push_back(row.id);
  }
  EXPECT_THAT(texts, ::testing::ElementsAreArray(kExpectedRows));
  // The counter is shared by the whole test program, so the numbers start wherever it stands.
  EXPECT_EQ(ids, expected_ids(static_cast<unsigned>(std::stoul(ids.front()))));

  std::vector<std::string> bar;
  for (const auto& sub : menu->submenus) bar.push_back(sub.title);
  EXPECT_THAT(bar, ::testing::ElementsAre("VASK ops", "File", "Edit", "View", "Window", "Help"));
  for (const auto& sub : menu->submenus) {
    EXPECT_TRUE(sub.enabled) << sub.title;
    for (const auto& entry : sub.entries) EXPECT_TRUE(entry.standard()->enabled) << sub.title;
  }
  EXPECT_TRUE(menu->submenus[5].entries.empty());
}

// In a fresh process the first object of the default menu is "0" and the bar is "25".
TEST(DefaultMenuDeathTest, IdentifiersStartAtZeroInAFreshProcess) {
  // The threadsafe style runs the test program again for the child, so its counter has not moved.
  // A plain fork would inherit whatever earlier tests had already used up.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto menu = build_default_menu(vask_inputs());
        std::vector<std::string> ids;
        for (const auto& row : creation_order(*menu)) ids.push_back(row.id);
        if (ids != expected_ids(0)) {
          // The exit code alone decides the result, as the empty pattern accepts any output. The
          // identifiers are printed so that they show up in the failure report.
          for (const auto& id : ids) std::cerr << id << ' ';
          std::exit(1);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DefaultMenu, IdentifiersAreUniqueAcrossBuilds) {
  auto first = build_default_menu(vask_inputs());
  auto second = build_default_menu(vask_inputs());
  ASSERT_TRUE(first && second);
  // The bar is the last object of the first build and Minimize the first of the second: if the bar
  // got 25, Minimize must get 26.
  EXPECT_EQ(std::stoul(second->submenus[4].entries[0].standard()->id), std::stoul(first->id) + 1);
  // Both menus hold the same reserved identifiers, so comparing addresses shows that the lookup
  // returns the submenu of the menu it was given.
  EXPECT_EQ(find_submenu(*second, WINDOW_MENU_ID), &second->submenus[4]);
  EXPECT_EQ(find_submenu(*second, HELP_MENU_ID), &second->submenus[5]);
  EXPECT_EQ(find_submenu(*second, "no-such-menu"), nullptr);
}

TEST(DefaultMenu, ReservedIdentifiersDifferAndAreNeverDecimal) {
  EXPECT_NE(WINDOW_MENU_ID, HELP_MENU_ID);
  // Counted identifiers are all digits, so one other character is enough to rule out a clash. An
  // empty identifier would fail here as well.
  for (auto id : {WINDOW_MENU_ID, HELP_MENU_ID})
    EXPECT_NE(id.find_first_not_of("0123456789"), std::string_view::npos) << id;
}

struct NameCase {
  std::optional<std::string> system_name;
  std::string about, hide, quit;  // displayed titles
};

class ApplicationNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ApplicationNameTest, AboutHideAndQuitCarryTheSystemName) {
  const auto& c = GetParam();
  auto menu = build_default_menu(vask_inputs(c.system_name));
  ASSERT_TRUE(menu.has_value());
  // Positions count the separators: About is 0, Hide is 4 and Quit is 7.
  const auto& app = menu->submenus[0].entries;
  EXPECT_EQ(remove_mnemonic_markers(app[0].standard()->text), c.about);
  EXPECT_EQ(remove_mnemonic_markers(app[4].standard()->text), c.hide);
  EXPECT_EQ(remove_mnemonic_markers(app[7].standard()->text), c.quit);
  // The application menu's title is the product name, whatever the system reports.
  EXPECT_EQ(menu->submenus[0].title, "VASK ops");
}

// White space is trimmed from both ends, Unicode spaces included. A name with nothing left, or
// none at all, gives the bare verb without a trailing space. Ampersands must be displayed exactly
// as they were given.
INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationNameTest,
    ::testing::Values(NameCase{"VASK ops", "About VASK ops", "Hide VASK ops", "Quit VASK ops"},
                      NameCase{"  VASK ops\t\n", "About VASK ops", "Hide VASK ops",
                               "Quit VASK ops"},
                      NameCase{"\u00a0\u3000Ops\u2003", "About Ops", "Hide Ops", "Quit Ops"},
                      NameCase{"R&D", "About R&D", "Hide R&D", "Quit R&D"},
                      NameCase{"a && b&", "About a && b&", "Hide a && b&", "Quit a && b&"},
                      NameCase{"", "About", "Hide", "Quit"},
                      NameCase{" \t ", "About", "Hide", "Quit"},
                      NameCase{std::nullopt, "About", "Hide", "Quit"}));

// A single ampersand marks a mnemonic, so a literal one is stored doubled. The parameterised test
// strips the markers first and compares only the displayed text.
TEST(DefaultMenu, StoredTextDoublesTheAmpersandOfTheName) {
  auto menu = build_default_menu(vask_inputs(" R&D "));
  ASSERT_TRUE(menu.has_value());
  EXPECT_EQ(menu->submenus[0].entries[0].standard()->text, "About R&&D");
}

TEST(DefaultMenu, AboutDetailsHoldNameVersionAndOnlyTheConfiguredExtras) {
  auto plain = build_default_menu(vask_inputs());
  ASSERT_TRUE(plain.has_value());
  AboutDetails expected;
  expected.name = "VASK ops";
  expected.version = "0.1.0";
  // The whole struct is compared, so a detail that was filled in without being configured fails
  // the test too.
  EXPECT_EQ(plain->submenus[0].entries[0].standard()->about, expected);

  auto inputs = vask_inputs();
  inputs.version = "1.2.3-rc.1+build.5";
  inputs.publisher = "Example Works";
  inputs.copyright = "(c) Example Works";
  auto full = build_default_menu(inputs);
  ASSERT_TRUE(full.has_value());
  expected.version = "1.2.3-rc.1+build.5";
  // The single publisher string becomes a list of authors with one element.
  expected.authors = std::vector<std::string>{"Example Works"};
  expected.copyright = "(c) Example Works";
  EXPECT_EQ(full->submenus[0].entries[0].standard()->about, expected);
  // No other item carries details.
  EXPECT_FALSE(full->submenus[0].entries[7].standard()->about.has_value());
}

}  // namespace
}  // namespace vask::menu
