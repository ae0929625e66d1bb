// SPDX-License-Identifier: MIT
#include "shell/menu/menu_bar_layout.h"

#include <utility>

#include "shell/menu/mnemonic.h"

namespace vask::menu {

namespace {

using K = StandardItemKind;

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
      if (!name) return std::nullopt;
      std::optional<std::string> target;
      if (item.kind == K::About) target = item.id;  // selects this item's details
      out.action = BarAction{std::move(*name), std::move(target),
                             accelerator_for(item.kind, item.key_equivalent), item.kind};
    }
  }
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
  switch (kind) {
    case K::Copy:
      return "copy";
    case K::Cut:
      return "cut";
    case K::Paste:
      return "paste";
    case K::PasteAndMatchStyle:
      return "paste-as-plain-text";
    case K::Delete:
      return "delete";
    case K::SelectAll:
      return "select-all";
    case K::Undo:
      return "undo";
    case K::Redo:
      return "redo";
    case K::Minimize:
      return "minimize";
    case K::Maximize:
      return "zoom";
    case K::ActualSize:
      return "actual-size";
    case K::ZoomIn:
      return "zoom-in";
    case K::ZoomOut:
      return "zoom-out";
    case K::FullScreen:
      return "toggle-full-screen";
    case K::Hide:
      return "hide";
    case K::ShowAll:
      return "show-all";
    case K::CloseWindow:
      return "close-window";
    case K::Quit:
      return "quit";
    case K::About:
      return "about";
    case K::BringAllToFront:
      return "bring-all-to-front";
    case K::Separator:
    case K::SectionHeader:
    case K::HideOthers:
    case K::Services:
    case K::StartSpeaking:
    case K::StopSpeaking:
    case K::StartDictation:
    case K::EmojiAndSymbols:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> accelerator_for(std::optional<StandardItemKind> kind,
                                           const std::optional<KeyEquivalent>& key) {
  if (kind == K::FullScreen) return "F11";
  if (!key) return std::nullopt;
  std::string accel;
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
