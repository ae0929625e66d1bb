// SPDX-License-Identifier: MIT
// Z85, the base-85 text encoding of binary data in printable ASCII (no quotes, no backslash).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vask::bridge {

enum class Z85Error : std::uint8_t {
  BadLength,     // bytes not a multiple of 4, or text not a multiple of 5
  BadCharacter,  // a character outside the alphabet
  Overflow,      // a group of five characters above 2^32 - 1
};

std::expected<std::string, Z85Error> z85_encode(std::span<const std::uint8_t> bytes);
std::expected<std::vector<std::uint8_t>, Z85Error> z85_decode(std::string_view text);

}  // namespace vask::bridge
