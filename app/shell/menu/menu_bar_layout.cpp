// SPDX-License-Identifier: MIT
#include "shell/menu/menu_bar_layout.h"

#include <string_view>
#include <utility>

#include "shell/menu/menu_actions.h"
#include "shell/menu/mnemonic.h"
#include "shell/menu/standard_items.h"

namespace vask::menu {

namespace {

using K = StandardItemKind;

// Turns the menu model into nested entries that own their strings. layout_menu_bar passes each
// top-level submenu to layout_submenu, which lays out its entries through layout_entry; that
// function returns to layout_submenu for nested submenus. Action names and fixed keys come from
// the constant row tables.
BarEntry layout_submenu(const Submenu& submenu);

std::optional<BarEntry> layout_entry(const MenuEntry& entry) {
  if (const auto* sub = entry.submenu()) return layout_submenu(*sub);

  BarEntry out;
  out.id = std::string(entry.id());
  if (const auto* custom = entry.custom()) {
    out.label = to_underscore_mnemonic(custom->text);
    out.enabled = custom->enabled;
    out.action = BarAction{std::string(MENU_EVENT_ACTION), custom->id,
                           accelerator_for(std::nullopt, custom->key_equivalent), std::nullopt};
  } else {
    const auto& item = *entry.standard();
    out.label = to_underscore_mnemonic(item.text);
    out.enabled = item.enabled;
    if (item.kind == K::SectionHeader) {
      out.enabled = false;  // a plain label that does nothing
    } else {
      auto name = standard_action_name(item.kind);
      // The whole item is dropped, even an enabled one, when its kind's row names no action.
      if (!name) return std::nullopt;
      std::optional<std::string> target;
      if (standard_item_row(item.kind).targets_item) target = item.id;
      out.action = BarAction{std::move(*name), std::move(target),
                             accelerator_for(item.kind, item.key_equivalent), item.kind};
    }
  }
  // Runs after both branches, so custom and standard items are treated alike: target and
  // accelerator go, only the kind stays. Section headers have no action and are passed over.
  if (!out.enabled && out.action) {
    out.action =
        BarAction{std::string(DISABLED_ACTION), std::nullopt, std::nullopt, out.action->kind};
  }
  return out;
}

BarEntry layout_submenu(const Submenu& submenu) {
  BarEntry out;
  out.label = to_underscore_mnemonic(submenu.title);
  out.id = submenu.id;
  out.enabled = submenu.enabled;
  out.is_submenu = true;
  std::vector<BarEntry> section;
  // Empty sections are never stored, so A, separator, separator, B gives just [A] and [B]. The
  // clear puts the moved-from vector into a known state for reuse.
  auto flush = [&] {
    if (!section.empty()) out.sections.push_back(std::move(section));
    section.clear();
  };
  for (const auto& entry : submenu.entries) {
    if (const auto* item = entry.standard(); item && item->kind == K::Separator) {
      flush();
      continue;
    }
    if (auto laid = layout_entry(entry)) section.push_back(std::move(*laid));
  }
  flush();
  return out;
}

}  // namespace

std::optional<std::string> standard_action_name(StandardItemKind kind) {
  std::string_view action = standard_item_row(kind).action;
  if (action.empty()) return std::nullopt;
  return std::string(action);
}

std::optional<std::string> accelerator_for(std::optional<StandardItemKind> kind,
                                           const std::optional<KeyEquivalent>& key) {
  // The row's own key wins even when the item has none. Copy's row has no keys, so it falls
  // through to the item's key.
  if (kind)
    if (const MenuAction* action = find_menu_action(standard_item_row(*kind).action);
        action && !action->keys[0].empty())
      return std::string(action->keys[0]);
  if (!key) return std::nullopt;
  std::string accel;
  // Control adds nothing: Control+Command+W and Command+W both give "<Primary>w".
  if (key->modifiers().has(Modifier::Shift)) accel += "<Shift>";
  if (key->modifiers().has(Modifier::Option)) accel += "<Alt>";
  if (key->modifiers().has(Modifier::Command)) accel += "<Primary>";
  return accel + key->keysym_name();
}

std::vector<BarEntry> layout_menu_bar(const Menu& menu) {
  std::vector<BarEntry> bar;
  for (const auto& submenu : menu.submenus) bar.push_back(layout_submenu(submenu));
  return bar;
}

}  // namespace vask::menu
