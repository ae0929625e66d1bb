// SPDX-License-Identifier: MIT
// A translated text's "%s" filled in with a value that stays text (a page's origin, a server's
// realm): never used as a format.
#pragma once

#include <string>
#include <string_view>

namespace vask::core {

inline std::string fill_in(std::string_view pattern, std::string_view value) {
  std::string text(pattern);
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace vask::core
