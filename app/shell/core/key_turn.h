// SPDX-License-Identifier: MIT
// Where a key goes next in a window that shows a page: the page first, then the shell's
// shortcuts. Both toolkits' key routers ask this once per key as it arrives at the window.
#pragma once

#include "shell/core/page_key_queue.h"
#include "shell/menu/menu_actions.h"

namespace vask::core {

using menu::PageRole;

struct KeyFacts {
  KeyAnswer answer = KeyAnswer::Unknown;  // what the page-key queue says of this stroke
  bool press = true;
  bool focus_on_page = false;      // the web view has the focus
  bool page_answers = true;        // its web process is responsive
  PageRole role = PageRole::None;  // what the page does with the key, if it is a shortcut
};

enum class KeyTurn {
  // A new press the stalled page cannot answer: the shell's shortcuts first; a key none of
  // them takes goes on to the focus.
  ShortcutsFirst,
  // A new key: the focus gets it first; the queue keeps it when the focus is the page.
  Focus,
  // Handed back by the page: the shell's shortcuts, then the window's key bindings.
  Shortcuts,
  // Dealt with already (run while the page stalled, or by the shell's page script): no more.
  Settled,
};

constexpr KeyTurn key_turn(const KeyFacts& key) {
  switch (key.answer) {
    case KeyAnswer::ActedOn:
      return KeyTurn::Settled;
    case KeyAnswer::Unhandled:
      return key.role == PageRole::Runs ? KeyTurn::Settled : KeyTurn::Shortcuts;
    case KeyAnswer::Unknown:
      break;
  }
  return key.press && key.focus_on_page && !key.page_answers ? KeyTurn::ShortcutsFirst
                                                             : KeyTurn::Focus;
}

// A key the stalled page was given and still owes an answer for: the shell runs it now unless
// the page carries it out itself once it answers (it would paste, or go back, twice).
constexpr bool run_while_page_stalls(PageRole role) { return role == PageRole::None; }

}  // namespace vask::core
