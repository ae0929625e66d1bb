// SPDX-License-Identifier: MIT
// The token a launcher hands a start so that the window it shows (or the running instance's
// window it hands over to) may be raised: X11's startup id or Wayland's activation token.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vask::core {

// The tokens a launcher handed over, absent when unset.
struct LaunchTokens {
  std::optional<std::string_view> desktop_startup_id;    // DESKTOP_STARTUP_ID (X11 launchers)
  std::optional<std::string_view> xdg_activation_token;  // XDG_ACTIVATION_TOKEN (Wayland ones)
};

// The token for the display the toolkit opened: on Wayland the activation token, else the
// startup id; on X11 the startup id only (an activation token means nothing to an X server).
// Nothing when neither is usable: empty, not UTF-8, or holding spaces or control characters.
std::optional<std::string> activation_token(const LaunchTokens& tokens, bool wayland);

}  // namespace vask::core
