// SPDX-License-Identifier: MIT
#include "shell/core/number_text.h"

#include <charconv>
#include <cmath>

namespace vask::core {

// Formats through std::to_chars, which ignores the locale; a value that is not finite or fails to
// convert gives "null".
std::string number_text(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc{}) return "null";
  return std::string(buffer, end);
}

}  // namespace vask::core
