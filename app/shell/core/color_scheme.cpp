// SPDX-License-Identifier: MIT
#include "shell/core/color_scheme.h"

namespace vask::core {

std::optional<ColorScheme> color_scheme_from_portal(std::uint32_t value) {
  switch (value) {
    case 0:
      return ColorScheme::NoPreference;
    case 1:
      return ColorScheme::PreferDark;
    case 2:
      return ColorScheme::PreferLight;
    default:
      // Kept apart from 0, so a caller can tell an unknown value from a stated lack of preference.
      return std::nullopt;
  }
}

bool prefer_dark(ColorScheme desktop, bool toolkit_default) {
  switch (desktop) {
    case ColorScheme::PreferDark:
      return true;
    case ColorScheme::PreferLight:
      return false;
    case ColorScheme::NoPreference:
      // Only this case leaves the switch, so the toolkit's value counts only when the desktop has
      // no preference.
      break;
  }
  return toolkit_default;
}

}  // namespace vask::core
