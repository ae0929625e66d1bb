// SPDX-License-Identifier: MIT
// Failures while building a menu.
#pragma once

#include <string>

namespace vask::menu {

enum class MenuErrorKind {
  UnsupportedKey,  // a key equivalent names a key code that has no one-character form
};

struct MenuError {
  MenuErrorKind kind;
  std::string detail;

  // e.g. `unsupported key code for a key equivalent: "F13"`
  std::string message() const;
  bool operator==(const MenuError&) const = default;
};

}  // namespace vask::menu
