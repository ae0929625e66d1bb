// SPDX-License-Identifier: MIT
// What the shell needs to build a window with its web view.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/shell_error.h"

namespace vask::core {

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct WindowDescription {
  std::string label;
  std::string url;  // the serialised target URL (external content)
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool center = true;
  bool prevent_overflow = false;
};

// Letters, digits, '-', '/', ':' and '_' only.
bool is_valid_label(std::string_view label);

// The checks the shell makes before building a window: label rule and refused URL schemes.
// Duplicate labels are checked against the registries by the application manager.
std::expected<void, ShellError> check_window_description(const WindowDescription& description);

}  // namespace vask::core
