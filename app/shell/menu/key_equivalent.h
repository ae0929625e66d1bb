// SPDX-License-Identifier: MIT
// Key equivalents of menu items: a physical key (W3C UI Events `code` value) and modifiers.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "shell/menu/error.h"

namespace vask::menu {

enum class Modifier : std::uint8_t {
  Option = 1 << 0,
  Shift = 1 << 1,
  Control = 1 << 2,
  Command = 1 << 3,
};

class Modifiers {
 public:
  constexpr Modifiers() = default;
  constexpr Modifiers(Modifier m) : bits_(static_cast<std::uint8_t>(m)) {}  // NOLINT: implicit

  constexpr bool has(Modifier m) const { return (bits_ & static_cast<std::uint8_t>(m)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr Modifiers operator|(Modifiers other) const {
    Modifiers r;
    r.bits_ = static_cast<std::uint8_t>(bits_ | other.bits_);
    return r;
  }
  constexpr bool operator==(const Modifiers&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

constexpr Modifiers operator|(Modifier a, Modifier b) { return Modifiers(a) | Modifiers(b); }

class KeyEquivalent {
 public:
  // Fails for a code without a one-character form (function keys, arrows, ...).
  static std::expected<KeyEquivalent, MenuError> create(std::string_view code, Modifiers modifiers);

  const std::string& code() const { return code_; }
  Modifiers modifiers() const { return modifiers_; }
  // The key as one character: lower-case letter, digit, "=", "-", " ", ...; Shift is never
  // folded into it.
  char character() const { return character_; }
  bool numeric_pad() const { return numeric_pad_; }
  // The X keysym name of the key ("w", "equal", "KP_Add").
  const std::string& keysym_name() const { return keysym_; }

  bool operator==(const KeyEquivalent&) const = default;

 private:
  KeyEquivalent() = default;
  std::string code_;
  Modifiers modifiers_;
  char character_ = 0;
  bool numeric_pad_ = false;
  std::string keysym_;
};

}  // namespace vask::menu
