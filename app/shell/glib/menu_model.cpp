// SPDX-License-Identifier: MIT
#include "shell/glib/menu_model.h"

#include "shell/menu/menu_actions.h"

namespace vask::glib {

namespace {

std::string app_action(std::string_view name) { return "app." + std::string(name); }

std::string detailed_name(const menu::BarAction& action) {
  std::string name = app_action(action.name);
  if (action.target) name += "::" + *action.target;
  return name;
}

struct Builder {
  MenuModelOptions options;
  MenuModel model;

  GObjectPtr<GMenu> build_submenu(const menu::BarEntry& submenu) {
    auto items = adopt_gobject(g_menu_new());
    for (const auto& section : submenu.sections) {
      auto part = adopt_gobject(g_menu_new());
      for (const auto& entry : section) append(part.get(), entry);
      g_menu_append_section(items.get(), nullptr, G_MENU_MODEL(part.get()));
    }
    return items;
  }

  // The actions with keys of their own: the shortcuts, installed with every menu bar, and the
  // items' actions the menu holds.
  void add_action_keys() {
    for (const auto& row : menu::MENU_ACTIONS) {
      const std::string name(row.name);
      if (row.shortcut_only) model.actions.emplace(name, false);
      if (!model.actions.contains(name)) continue;
      for (std::string_view key : row.keys)
        if (!key.empty()) model.accelerators[app_action(row.name)].emplace(key);
    }
  }

  void append(GMenu* parent, const menu::BarEntry& entry) {
    if (entry.is_submenu && entry.sections.empty()) {
      // A submenu without items (Help) keeps its title but opens nothing: a toolkit would pop
      // up an empty menu.
      if (options.empty_submenus_shut) {
        auto nothing = adopt_gobject(g_menu_new());
        auto item = adopt_gobject(
            g_menu_item_new_submenu(entry.label.c_str(), G_MENU_MODEL(nothing.get())));
        // Disabled, it shows so; enabled, its action never lets it open.
        if (entry.enabled)
          model.needs_shut_submenu = true;
        else
          model.needs_disabled_submenu = true;
        g_menu_item_set_attribute(
            item.get(), "submenu-action", "s",
            app_action(entry.enabled ? SHUT_SUBMENU_ACTION : DISABLED_SUBMENU_ACTION).c_str());
        g_menu_append_item(parent, item.get());
        return;
      }
      auto item = adopt_gobject(g_menu_item_new(entry.label.c_str(), nullptr));
      if (entry.enabled) {
        model.needs_empty_submenu = true;
        g_menu_item_set_detailed_action(item.get(), app_action(EMPTY_SUBMENU_ACTION).c_str());
      } else {
        model.actions.emplace(std::string(menu::DISABLED_ACTION), false);
        g_menu_item_set_detailed_action(item.get(), app_action(menu::DISABLED_ACTION).c_str());
      }
      g_menu_append_item(parent, item.get());
      return;
    }
    if (entry.is_submenu) {
      auto child = build_submenu(entry);
      auto item =
          adopt_gobject(g_menu_item_new_submenu(entry.label.c_str(), G_MENU_MODEL(child.get())));
      if (!entry.enabled) {
        model.needs_disabled_submenu = true;
        g_menu_item_set_attribute(item.get(), "submenu-action", "s",
                                  app_action(DISABLED_SUBMENU_ACTION).c_str());
      }
      g_menu_append_item(parent, item.get());
      return;
    }
    auto item = adopt_gobject(g_menu_item_new(entry.label.c_str(), nullptr));
    if (entry.action) {
      const auto& action = *entry.action;
      if (action.target)
        g_menu_item_set_action_and_target_value(item.get(), app_action(action.name).c_str(),
                                                g_variant_new_string(action.target->c_str()));
      else
        g_menu_item_set_detailed_action(item.get(), app_action(action.name).c_str());
      model.actions.emplace(action.name, action.target.has_value());
      if (action.accelerator) model.accelerators[detailed_name(action)].insert(*action.accelerator);
      // The key shown is the action's own where it has one (full screen is F11 whatever the
      // item's key equivalent says).
      const menu::MenuAction* row = menu::find_menu_action(action.name);
      const std::string shown = row != nullptr && !row->keys[0].empty() ? std::string(row->keys[0])
                                : action.accelerator                    ? *action.accelerator
                                                                        : std::string();
      if (options.accel_attributes && !shown.empty())
        g_menu_item_set_attribute(item.get(), "accel", "s", shown.c_str());
    }
    // An item without an action is shown insensitive: the section-header label.
    g_menu_append_item(parent, item.get());
  }
};

}  // namespace

MenuModel build_menu_model(const std::vector<menu::BarEntry>& bar, MenuModelOptions options) {
  Builder builder{options, {}};
  builder.model.bar = adopt_gobject(g_menu_new());
  for (const auto& submenu : bar) builder.append(builder.model.bar.get(), submenu);
  builder.add_action_keys();
  return std::move(builder.model);
}

}  // namespace vask::glib
