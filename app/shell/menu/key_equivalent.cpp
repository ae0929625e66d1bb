// SPDX-License-Identifier: MIT
#include "shell/menu/key_equivalent.h"

#include <array>

namespace vask::menu {

namespace {

// Turns a physical key code into the character and X keysym name of a menu shortcut, or into an
// UnsupportedKey error. KeyEquivalent::create matches letters, digits and numeric pad digits by
// pattern, then searches a table of named keys. Modifiers are stored as given and play no part in
// the lookup.
struct NamedKey {
  std::string_view code;
  char character;
  std::string_view keysym;
  bool numeric_pad;
};

// Codes must match whole and in case. A character can occur twice: "Minus" and "NumpadSubtract"
// both give '-' and differ in keysym and numeric_pad, so the character alone does not identify a
// key.
constexpr std::array kNamedKeys{
    NamedKey{"Equal", '=', "equal", false},
    NamedKey{"Minus", '-', "minus", false},
    NamedKey{"Space", ' ', "space", false},
    NamedKey{"Comma", ',', "comma", false},
    NamedKey{"Period", '.', "period", false},
    NamedKey{"Slash", '/', "slash", false},
    NamedKey{"Backslash", '\\', "backslash", false},
    NamedKey{"Semicolon", ';', "semicolon", false},
    NamedKey{"Quote", '\'', "apostrophe", false},
    NamedKey{"Backquote", '`', "grave", false},
    NamedKey{"BracketLeft", '[', "bracketleft", false},
    NamedKey{"BracketRight", ']', "bracketright", false},
    NamedKey{"NumpadAdd", '+', "KP_Add", true},
    NamedKey{"NumpadSubtract", '-', "KP_Subtract", true},
    NamedKey{"NumpadMultiply", '*', "KP_Multiply", true},
    NamedKey{"NumpadDivide", '/', "KP_Divide", true},
    NamedKey{"NumpadDecimal", '.', "KP_Decimal", true},
    NamedKey{"NumpadEqual", '=', "KP_Equal", true},
};

}  // namespace

// The switch has no default, so a compiler can warn about an unhandled new kind; the last return
// covers values outside the enumeration.
std::string MenuError::message() const {
  switch (kind) {
    case MenuErrorKind::UnsupportedKey:
      return "unsupported key code for a key equivalent: \"" + detail + "\"";
  }
  return detail;
}

std::expected<KeyEquivalent, MenuError> KeyEquivalent::create(std::string_view code,
                                                              Modifiers modifiers) {
  KeyEquivalent key;
  key.code_ = std::string(code);
  key.modifiers_ = modifiers;

  // Accepts exactly one character in range, so "Key" and "KeyAB" both fail. The prefix test runs
  // first, which keeps substr from starting past the end and throwing.
  auto single = [](std::string_view rest, char lo, char hi) {
    return rest.size() == 1 && rest[0] >= lo && rest[0] <= hi;
  };
  if (code.starts_with("Key") && single(code.substr(3), 'A', 'Z')) {
    // "KeyW" gives 'w', which is also its keysym name.
    key.character_ = static_cast<char>(code[3] - 'A' + 'a');
    key.keysym_ = std::string(1, key.character_);
    return key;
  }
  if (code.starts_with("Digit") && single(code.substr(5), '0', '9')) {
    key.character_ = code[5];
    key.keysym_ = std::string(1, key.character_);
    return key;
  }
  // "Numpad5" gives '5' and "KP_5"; "NumpadAdd" fails the one-digit test and is found in the
  // table.
  if (code.starts_with("Numpad") && single(code.substr(6), '0', '9')) {
    key.character_ = code[6];
    key.keysym_ = std::string("KP_") + key.character_;
    key.numeric_pad_ = true;
    return key;
  }
  for (const auto& named : kNamedKeys) {
    if (named.code == code) {
      key.character_ = named.character;
      key.keysym_ = std::string(named.keysym);
      key.numeric_pad_ = named.numeric_pad;
      return key;
    }
  }
  return std::unexpected(MenuError{MenuErrorKind::UnsupportedKey, std::string(code)});
}

}  // namespace vask::menu
