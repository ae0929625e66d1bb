// SPDX-License-Identifier: MIT
#include "shell/bridge/z85.h"

#include <array>

namespace vask::bridge {

namespace {

// Converts bytes to text and back in blocks: four bytes form one big-endian 32-bit number, written
// as five base-85 digits with the highest first. A character's place in the alphabet is its digit
// value, and the decoding table is built from it at compile time, so both directions agree.
// Nothing is padded, and empty input gives empty output.
constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kAlphabet.size() == 85);

constexpr std::array<std::int8_t, 256> make_digits() {
  std::array<std::int8_t, 256> digits{};
  // 0 is a real digit value, so -1 marks characters outside the alphabet.
  digits.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    digits[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return digits;
}
constexpr auto kDigits = make_digits();

}  // namespace

std::expected<std::string, Z85Error> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return std::unexpected(Z85Error::BadLength);
  std::string text;
  text.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Remainders come lowest digit first, so the group fills from the back: 86 gives 1, then 1,
    // then zeros, "00011".
    for (int k = 4; k >= 0; --k) {
      group[k] = kAlphabet[value % 85];
      value /= 85;
    }
    text.append(group, 5);
  }
  return text;
}

std::expected<std::vector<std::uint8_t>, Z85Error> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return std::unexpected(Z85Error::BadLength);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold.
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      const std::int8_t digit = kDigits[static_cast<unsigned char>(text[i + k])];
      if (digit < 0) return std::unexpected(Z85Error::BadCharacter);
      value = value * 85 + static_cast<std::uint64_t>(digit);
    }
    if (value > 0xFFFFFFFFu) return std::unexpected(Z85Error::Overflow);
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  return bytes;
}

}  // namespace vask::bridge
