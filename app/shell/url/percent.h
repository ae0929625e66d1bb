// SPDX-License-Identifier: MIT
// Percent-encode sets and percent-encoding over UTF-8 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vask::url::detail {

using EncodeSet = std::array<bool, 256>;

constexpr EncodeSet with(EncodeSet set, std::string_view extra) {
  for (char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr EncodeSet make_c0_control_set() {
  EncodeSet set{};
  for (int i = 0; i < 256; ++i) set[i] = i < 0x20 || i > 0x7E;
  return set;
}

// Every set holds the bytes of non-ASCII code points, so encoding byte by byte is the same as
// encoding each code point's UTF-8 form.
inline constexpr EncodeSet kC0ControlSet = make_c0_control_set();
inline constexpr EncodeSet kFragmentSet = with(kC0ControlSet, " \"<>`");
inline constexpr EncodeSet kQuerySet = with(kC0ControlSet, " \"#<>");
inline constexpr EncodeSet kSpecialQuerySet = with(kQuerySet, "'");
inline constexpr EncodeSet kPathSet = with(kQuerySet, "?^`{}");
inline constexpr EncodeSet kUserinfoSet = with(kPathSet, "/:;=@[\\]|");
inline constexpr EncodeSet kComponentSet = with(kUserinfoSet, "$%&+,");

inline void append_encoded(std::string& out, unsigned char byte, const EncodeSet& set) {
  if (!set[byte]) {
    out += static_cast<char>(byte);
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
  out.append(encoded, 3);
}

inline void append_encoded(std::string& out, std::string_view bytes, const EncodeSet& set) {
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (set[static_cast<unsigned char>(bytes[i])]) {
      out.append(bytes.data() + run, i - run);
      append_encoded(out, static_cast<unsigned char>(bytes[i]), set);
      run = i + 1;
    }
  }
  out.append(bytes.data() + run, bytes.size() - run);
}

inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace vask::url::detail
