// SPDX-License-Identifier: MIT
#include "shell/glib/menu_model.h"

#include <gtest/gtest.h>

#include <string>

namespace vask::glib {
namespace {

// Builds an entry that runs an action. The accelerator and the target stay unset unless given, and
// the model treats an unset one as an attribute to leave out.
menu::BarEntry item(std::string label, std::string action, std::optional<std::string> accel = {},
                    std::optional<std::string> target = {}) {
  menu::BarEntry entry;
  entry.label = std::move(label);
  entry.action.emplace();
  entry.action->name = std::move(action);
  entry.action->target = std::move(target);
  entry.action->accelerator = std::move(accel);
  return entry;
}

// The outer list holds the sections, the inner ones their entries. An empty outer list makes a
// submenu with nothing in it, which is still marked as a submenu.
menu::BarEntry submenu(std::string label, std::vector<std::vector<menu::BarEntry>> sections,
                       bool enabled = true) {
  menu::BarEntry entry;
  entry.label = std::move(label);
  entry.enabled = enabled;
  entry.is_submenu = true;
  entry.sections = std::move(sections);
  return entry;
}

// Gives "(none)" when the attribute is absent or not a string, so a test can compare in one line.
// The "s" format hands over a copy that must be freed; the returned string is built from it before
// the owner goes out of scope.
std::string string_attribute(GMenuModel* model, int index, const char* name) {
  gchar* value = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return "(none)";
  GCharPtr owned(value);
  return value;
}

// The call returns a reference of its own, which is dropped at once so that callers need not free
// anything. The result is therefore borrowed and valid only while the parent model lives; it is
// null when the item has no such link.
GMenuModel* link(GMenuModel* model, int index, const char* name) {
  GMenuModel* linked = g_menu_model_get_item_link(model, index, name);
  if (linked) g_object_unref(linked);  // the parent keeps it
  return linked;
}

// One bar for both tests: File has two sections and an item with a target but no key, Edit is
// disabled although it has an item, and Help is empty.
const std::vector<menu::BarEntry> kBar{
    submenu("_File", {{item("C_lose Window", "close-window", "<Primary>w")},
                      {item("_Quit", "quit", "<Primary>q"), item("Mine", "menu-event", {}, "m1")}}),
    submenu("_Edit", {{item("_Copy", "copy", "<Primary>c")}}, false),
    submenu("_Help", {}),
};

TEST(MenuModel, SubmenusSectionsActionsAndKeys) {
  const MenuModel model = build_menu_model(kBar);
  GMenuModel* bar = G_MENU_MODEL(model.bar.get());
  ASSERT_EQ(g_menu_model_get_n_items(bar), 3);
  EXPECT_EQ(string_attribute(bar, 0, "label"), "_File");
  GMenuModel* file = link(bar, 0, G_MENU_LINK_SUBMENU);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(g_menu_model_get_n_items(file), 2);  // one section per run between separators
  GMenuModel* second = link(file, 1, G_MENU_LINK_SECTION);
  ASSERT_EQ(g_menu_model_get_n_items(second), 2);
  // Item names are given without a prefix, and the model puts "app." before them.
  EXPECT_EQ(string_attribute(second, 0, "action"), "app.quit");
  EXPECT_EQ(string_attribute(second, 1, "target"), "m1");
  EXPECT_EQ(string_attribute(second, 0, "accel"), "(none)");  // not asked for

  // The disabled Edit menu cannot open; the empty Help menu opens nothing.
  EXPECT_EQ(string_attribute(bar, 1, "submenu-action"),
            "app." + std::string(DISABLED_SUBMENU_ACTION));
  EXPECT_EQ(link(bar, 2, G_MENU_LINK_SUBMENU), nullptr);
  // By default the empty Help menu becomes a plain item with an action instead of a submenu, so it
  // has no submenu link.
  EXPECT_EQ(string_attribute(bar, 2, "action"), "app." + std::string(EMPTY_SUBMENU_ACTION));
  EXPECT_TRUE(model.needs_disabled_submenu);
  EXPECT_TRUE(model.needs_empty_submenu);

  // The flag says whether the action takes a target: "menu-event" is used with "m1", "quit" with
  // none. These keys are bare names, while the accelerator map below uses the "app." form.
  EXPECT_EQ(model.actions.at("menu-event"), true);
  EXPECT_EQ(model.actions.at("quit"), false);
  EXPECT_EQ(model.accelerators.at("app.close-window"), (std::set<std::string>{"<Primary>w"}));
  // The window's shortcuts without an item come with every menu bar.
  EXPECT_EQ(model.accelerators.at("app.reload"), (std::set<std::string>{"F5", "<Primary>r"}));
  EXPECT_TRUE(model.actions.contains("find-next"));
}

TEST(MenuModel, ItemsCarryTheirKeysAndEmptySubmenusStayShutWhenAsked) {
  // The same bar with both options on: keys are written on the items as well, and an empty submenu
  // stays a submenu.
  const MenuModel model =
      build_menu_model(kBar, {.accel_attributes = true, .empty_submenus_shut = true});
  GMenuModel* bar = G_MENU_MODEL(model.bar.get());
  GMenuModel* help = link(bar, 2, G_MENU_LINK_SUBMENU);
  ASSERT_NE(help, nullptr);  // a menu bar of submenus only
  EXPECT_EQ(g_menu_model_get_n_items(help), 0);
  // Help now keeps its link to an empty menu, and the submenu action is what holds it shut. The
  // model accordingly asks for the shut action and no longer for the empty one.
  EXPECT_EQ(string_attribute(bar, 2, "submenu-action"), "app." + std::string(SHUT_SUBMENU_ACTION));
  EXPECT_TRUE(model.needs_shut_submenu);
  EXPECT_FALSE(model.needs_empty_submenu);
  GMenuModel* file = link(bar, 0, G_MENU_LINK_SUBMENU);
  EXPECT_EQ(string_attribute(link(file, 0, G_MENU_LINK_SECTION), 0, "accel"), "<Primary>w");
  // Asking for keys adds none to an item that has no accelerator.
  EXPECT_EQ(string_attribute(link(file, 1, G_MENU_LINK_SECTION), 1, "accel"), "(none)");
}

}  // namespace
}  // namespace vask::glib
