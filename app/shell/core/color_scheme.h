// SPDX-License-Identifier: MIT
// The desktop's colour-scheme preference as the settings portal states it
// (org.freedesktop.appearance color-scheme), and what the toolkit's prefer-dark setting becomes.
#pragma once

#include <cstdint>
#include <optional>

namespace vask::core {

enum class ColorScheme { NoPreference, PreferDark, PreferLight };

// The portal's number (0, 1, 2); nothing for a value the portal does not define.
std::optional<ColorScheme> color_scheme_from_portal(std::uint32_t value);

// Dark or light as the desktop asks; without a preference, what the toolkit's own settings said
// at start (settings.ini, the XSETTINGS manager).
bool prefer_dark(ColorScheme desktop, bool toolkit_default);

}  // namespace vask::core
