// SPDX-License-Identifier: MIT
// The shortcuts of a window that shows a page and that have no menu item: the reload, history
// and find keys. Each row is an action of the menu bar's command table with its keys in the
// desktop's accelerator syntax; like every shortcut they reach the window only when the page
// does not consume the key.
#pragma once

#include <array>
#include <string_view>

namespace vask::menu {

struct WindowShortcut {
  std::string_view action;
  std::array<std::string_view, 2> accelerators;  // an unused place is empty
  // A page script runs the action for a key the page was given and did not prevent: the
  // engine keeps the key (the arrows scroll), so it never comes back to the shell.
  bool run_in_page = false;
};

inline constexpr std::array WINDOW_SHORTCUTS{
    WindowShortcut{"reload", {"F5", "<Primary>r"}},
    // Past the cache.
    WindowShortcut{"reload-from-network", {"<Shift>F5", "<Primary><Shift>r"}},
    WindowShortcut{"go-back", {"<Alt>Left", ""}, true},
    WindowShortcut{"go-forward", {"<Alt>Right", ""}, true},
    WindowShortcut{"find", {"<Primary>f", ""}},
    WindowShortcut{"find-next", {"F3", ""}},
    WindowShortcut{"find-previous", {"<Shift>F3", ""}},
};

}  // namespace vask::menu
