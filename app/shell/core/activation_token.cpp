// SPDX-License-Identifier: MIT
#include "shell/core/activation_token.h"

#include <cstdint>

namespace vask::core {

namespace {

// Both kinds of token are opaque text that goes into a D-Bus string and a protocol message.
bool usable(std::optional<std::string_view> token) {
  if (!token || token->empty()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(token->data());
  const auto* end = p + token->size();
  while (p < end) {
    const unsigned char c = *p;
    // Space, tab, newline and NUL all fall at or below 0x20, while bytes from 0x80 up go on to the
    // UTF-8 decoding.
    if (c <= 0x20 || c == 0x7f) return false;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length = 0;
    std::uint32_t code = 0, least = 0;
    if ((c & 0xe0) == 0xc0) {
      // least is the smallest code point that needs this many bytes, so the overlong pair C0 AF,
      // which decodes to 0x2F, fails the code < least test.
      length = 2, code = c & 0x1f, least = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
      length = 3, code = c & 0x0f, least = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
      length = 4, code = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // Must come before the loop, or a sequence cut short by the end of the token would be read
    // past end.
    if (end - p < length) return false;
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3f);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    if (code < 0xa0) return false;  // C1 controls
    p += length;
  }
  return true;
}

}  // namespace

std::optional<std::string> activation_token(const LaunchTokens& tokens, bool wayland) {
  // An unusable activation token does not end the search, since the startup id is tried next.
  if (wayland && usable(tokens.xdg_activation_token))
    return std::string(*tokens.xdg_activation_token);
  if (usable(tokens.desktop_startup_id)) return std::string(*tokens.desktop_startup_id);
  return std::nullopt;
}

}  // namespace vask::core
