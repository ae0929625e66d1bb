// SPDX-License-Identifier: MIT
#include "shell/menu/menu_id.h"

#include <atomic>
#include <cstdint>

namespace vask::menu {

namespace {
// Numbers menus, submenus and items from one shared counter; relaxed order suffices, since callers
// need only distinct values.
std::atomic<std::uint32_t> g_counter{0};
}  // namespace

std::string next_menu_id() {
  return std::to_string(g_counter.fetch_add(1, std::memory_order_relaxed));
}

}  // namespace vask::menu
