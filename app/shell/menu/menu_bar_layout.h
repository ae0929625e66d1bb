// SPDX-License-Identifier: MIT
// How the model appears as a desktop menu bar built from actions: titles in underscore mnemonic
// syntax, separators as section breaks, key equivalents as accelerator strings, and the items
// that have no counterpart on this desktop left out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/menu/model.h"

namespace vask::menu {

// Name of the action every disabled item points at; it is itself disabled.
inline constexpr std::string_view DISABLED_ACTION = "disabled-item";
// Action of items of the application's own; its string parameter is the item identifier.
inline constexpr std::string_view MENU_EVENT_ACTION = "menu-event";

struct BarAction {
  std::string name;                        // e.g. "close-window", without the "app." prefix
  std::optional<std::string> target;       // string parameter (menu-event, about)
  std::optional<std::string> accelerator;  // e.g. "<Shift><Primary>z"
  std::optional<StandardItemKind> kind;    // none for an item of the application's own
};

struct BarEntry {
  std::string label;  // underscore mnemonic syntax
  std::string id;
  bool enabled = true;
  std::optional<BarAction> action;  // none: a submenu, or a label that does nothing
  bool is_submenu = false;
  std::vector<std::vector<BarEntry>> sections;  // a submenu's items, split at separators
};

// The action a standard kind runs here (its row's action); none for kinds without a counterpart
// (Services, Hide Others, speech, dictation, the character palette) and for separators and
// section headers.
std::optional<std::string> standard_action_name(StandardItemKind kind);

// "<Primary>", "<Alt>" and "<Shift>" for Command, Option and Shift, then the key's name; Control
// has no counterpart. A kind whose action has keys of its own takes the first of them instead
// (full screen is F11 whatever its stored key equivalent says).
std::optional<std::string> accelerator_for(std::optional<StandardItemKind> kind,
                                           const std::optional<KeyEquivalent>& key);

// The menu bar's top-level submenus.
std::vector<BarEntry> layout_menu_bar(const Menu& menu);

}  // namespace vask::menu
