// SPDX-License-Identifier: MIT
// Which launcher token a start hands to the toolkit.
#include <gtest/gtest.h>

#include "shell/core/activation_token.h"

namespace vask::core {
namespace {

// Checks which of two launcher tokens `activation_token` picks. Wayland prefers the activation
// token and falls back to the startup id, while X11 takes the startup id alone. An unusable token
// counts as absent, so the same fallback applies.
constexpr std::optional<std::string_view> unset = std::nullopt;

TEST(ActivationToken, TakesTheTokenOfTheDisplayTheToolkitOpened) {
  struct Case {
    const char* what;
    LaunchTokens tokens;  // DESKTOP_STARTUP_ID, XDG_ACTIVATION_TOKEN
    bool wayland;
    std::optional<std::string> token;
  };
  const Case cases[] = {
      {"Wayland launcher", {unset, "kwin-42"}, true, "kwin-42"},
      {"X11 launcher", {"gnome-7_TIME9", unset}, false, "gnome-7_TIME9"},
      {"both on Wayland", {"x-id", "wl-token"}, true, "wl-token"},
      {"both on X11", {"x-id", "wl-token"}, false, "x-id"},
      {"activation token on X11", {unset, "wl-token"}, false, std::nullopt},
      {"startup id on Wayland", {"x-id", unset}, true, "x-id"},
      {"empty activation token", {"x-id", ""}, true, "x-id"},
      {"neither", {unset, unset}, true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(activation_token(c.tokens, c.wayland), c.token) << c.what;
}

TEST(ActivationToken, PassesOverTokensThatCannotTravelAsText) {
  // Besides spaces and control characters, the list has broken UTF-8: a lone lead byte, an
  // overlong form and a surrogate. C2 85 is well-formed but encodes the control character U+0085.
  const char* const unusable[] = {"a b",  "tab\there", "line\n",       "\x7f",    "\xff\xfe",
                                  "\xc3", "\xc0\xaf",  "\xed\xa0\x80", "\xc2\x85"};
  for (const char* token : unusable) {
    EXPECT_EQ(activation_token({"x-id", token}, true), "x-id") << token;
    EXPECT_EQ(activation_token({token, unset}, false), std::nullopt) << token;
  }
  // Text outside ASCII is accepted when it is valid UTF-8.
  EXPECT_EQ(activation_token({unset, "gr\xc3\xbc\xc3\x9f-\xf0\x9f\x98\x80"}, true),
            "gr\xc3\xbc\xc3\x9f-\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace vask::core
