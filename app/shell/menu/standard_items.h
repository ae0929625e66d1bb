// SPDX-License-Identifier: MIT
// The standard item kinds and what each one is: its default text, its key equivalent and the
// action it runs on this desktop, one row per kind. The model and the menu bar layout read their
// texts, keys and actions from here; each action is a row of menu_actions.h.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "shell/menu/key_equivalent.h"

namespace vask::menu {

enum class StandardItemKind {
  Separator,
  SectionHeader,
  Copy,
  Cut,
  Paste,
  PasteAndMatchStyle,
  Delete,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  ActualSize,
  ZoomIn,
  ZoomOut,
  FullScreen,
  Hide,
  HideOthers,
  ShowAll,
  CloseWindow,
  Quit,
  About,
  Services,
  BringAllToFront,
  StartSpeaking,
  StopSpeaking,
  StartDictation,
  EmojiAndSymbols,
};

struct StandardKey {
  std::string_view code;  // W3C UI Events code value; empty: the kind has no key equivalent
  Modifiers modifiers{};
};

struct StandardItemRow {
  StandardItemKind kind;
  std::string_view text{};    // stored text, with mnemonic markers
  bool with_name = false;     // " " and the application's name follow the text
  StandardKey key{};          // the key equivalent
  std::string_view action{};  // the desktop action (menu_actions.h); empty: no counterpart here
  bool targets_item = false;  // the action's parameter is the item's identifier
};

// In the order of StandardItemKind.
inline constexpr auto STANDARD_ITEMS = [] {
  using enum StandardItemKind;
  using enum Modifier;
  using Row = StandardItemRow;
  return std::array{
      Row{.kind = Separator, .text = ""},
      Row{.kind = SectionHeader, .text = ""},
      Row{.kind = Copy, .text = "&Copy", .key = {"KeyC", Command}, .action = "copy"},
      Row{.kind = Cut, .text = "Cu&t", .key = {"KeyX", Command}, .action = "cut"},
      Row{.kind = Paste, .text = "&Paste", .key = {"KeyV", Command}, .action = "paste"},
      Row{.kind = PasteAndMatchStyle,
          .text = "Paste and Match Style",
          .key = {"KeyV", Option | Shift | Command},
          .action = "paste-as-plain-text"},
      Row{.kind = Delete, .text = "&Delete", .action = "delete"},
      Row{.kind = SelectAll,
          .text = "Select &All",
          .key = {"KeyA", Command},
          .action = "select-all"},
      Row{.kind = Undo, .text = "Undo", .key = {"KeyZ", Command}, .action = "undo"},
      Row{.kind = Redo, .text = "Redo", .key = {"KeyZ", Shift | Command}, .action = "redo"},
      Row{.kind = Minimize, .text = "&Minimize", .key = {"KeyM", Command}, .action = "minimize"},
      Row{.kind = Maximize, .text = "Zoom", .action = "zoom"},
      Row{.kind = ActualSize,
          .text = "Actual Size",
          .key = {"Digit0", Command},
          .action = "actual-size"},
      Row{.kind = ZoomIn,
          .text = "Zoom In",
          .key = {"Equal", Shift | Command},
          .action = "zoom-in"},
      Row{.kind = ZoomOut, .text = "Zoom Out", .key = {"Minus", Command}, .action = "zoom-out"},
      Row{.kind = FullScreen,
          .text = "Toggle Full Screen",
          .key = {"KeyF", Control | Command},
          .action = "toggle-full-screen"},
      Row{.kind = Hide,
          .text = "Hide",
          .with_name = true,
          .key = {"KeyH", Command},
          .action = "hide"},
      Row{.kind = HideOthers, .text = "Hide Others", .key = {"KeyH", Option | Command}},
      Row{.kind = ShowAll, .text = "Show All", .action = "show-all"},
      Row{.kind = CloseWindow,
          .text = "C&lose Window",
          .key = {"KeyW", Command},
          .action = "close-window"},
      Row{.kind = Quit,
          .text = "Quit",
          .with_name = true,
          .key = {"KeyQ", Command},
          .action = "quit"},
      // The parameter selects this item's details.
      Row{.kind = About,
          .text = "About",
          .with_name = true,
          .action = "about",
          .targets_item = true},
      Row{.kind = Services, .text = "Services"},
      Row{.kind = BringAllToFront, .text = "Bring All to Front", .action = "bring-all-to-front"},
      Row{.kind = StartSpeaking, .text = "Start Speaking"},
      Row{.kind = StopSpeaking, .text = "Stop Speaking"},
      Row{.kind = StartDictation, .text = "Start Dictation\u2026"},
      Row{.kind = EmojiAndSymbols, .text = "Emoji & Symbols", .key = {"Space", Control | Command}},
  };
}();

static_assert(
    [] {
      for (std::size_t i = 0; i < STANDARD_ITEMS.size(); ++i)
        if (static_cast<std::size_t>(STANDARD_ITEMS[i].kind) != i) return false;
      return STANDARD_ITEMS.back().kind == StandardItemKind::EmojiAndSymbols;
    }(),
    "one row per kind, in the order of the kinds");

constexpr const StandardItemRow& standard_item_row(StandardItemKind kind) {
  return STANDARD_ITEMS[static_cast<std::size_t>(kind)];
}

}  // namespace vask::menu
