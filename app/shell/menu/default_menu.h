// SPDX-License-Identifier: MIT
// The standard menu bar: application, File, Edit, View, Window and Help menus.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "shell/menu/error.h"
#include "shell/menu/model.h"

namespace vask::menu {

struct DefaultMenuInputs {
  std::string product_name;                            // title of the application menu
  std::string version;                                 // as text, e.g. "0.1.0"
  std::optional<std::string> publisher;                // becomes the About authors
  std::optional<std::string> copyright;                // About copyright line
  std::optional<std::string> system_application_name;  // as the system reports it
};

// Builds the default menu. Every object takes its generated identifier in a fixed creation order
// (Window items and menu, Help menu, application items and menu, File, Edit, View, the bar), so the
// identifiers are the same in every run.
std::expected<Menu, MenuError> build_default_menu(const DefaultMenuInputs& inputs);

}  // namespace vask::menu
