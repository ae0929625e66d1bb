// SPDX-License-Identifier: MIT
// Byte-level text: percent-decoding and UTF-8, for URLs and for the schemes that read them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vask::url {

// Replaces every "%" followed by two hex digits with that byte; other "%" stay as they are.
std::string percent_decode(std::string_view text);

// The bytes as UTF-8: each maximal ill-formed subsequence becomes U+FFFD, as the Unicode
// standard recommends (and as browsers decode).
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
bool is_valid_utf8(std::span<const std::uint8_t> bytes);
bool is_valid_utf8(std::string_view bytes);
std::string utf8_lossy(std::string_view bytes);

}  // namespace vask::url
