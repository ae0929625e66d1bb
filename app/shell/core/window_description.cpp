// SPDX-License-Identifier: MIT
#include "shell/core/window_description.h"

namespace vask::core {

bool is_valid_label(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::expected<void, ShellError> check_window_description(const WindowDescription& description) {
  if (!is_valid_label(description.label))
    return std::unexpected(ShellError(ShellErrorKind::InvalidLabel, description.label));
  // The URL is already serialised, so its scheme is lower case and ends at the first ':'.
  if (description.url.starts_with("data:"))
    return std::unexpected(
        ShellError(ShellErrorKind::InvalidWindowUrl,
                   "data URLs are not supported without the `webview-data-url` feature."));
  return {};
}

}  // namespace vask::core
