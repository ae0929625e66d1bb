// SPDX-License-Identifier: MIT
#include "shell/menu/key_equivalent.h"

#include <gtest/gtest.h>

#include <string>

namespace vask::menu {
namespace {

struct KeyCase {
  std::string code;
  char character;
  std::string keysym;
  bool numeric_pad;
};

class KeyCodeTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyCodeTest, CodeGivesOneCharacter) {
  const auto& c = GetParam();
  auto key = KeyEquivalent::create(c.code, Modifier::Shift | Modifier::Command);
  ASSERT_TRUE(key.has_value()) << key.error().message();
  EXPECT_EQ(key->character(), c.character);
  EXPECT_EQ(key->keysym_name(), c.keysym);
  EXPECT_EQ(key->numeric_pad(), c.numeric_pad);
  EXPECT_EQ(key->modifiers(), Modifier::Shift | Modifier::Command);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, KeyCodeTest,
    ::testing::Values(KeyCase{"KeyA", 'a', "a", false},  // Shift stays a flag
                      KeyCase{"KeyZ", 'z', "z", false}, KeyCase{"Digit0", '0', "0", false},
                      KeyCase{"Equal", '=', "equal", false}, KeyCase{"Minus", '-', "minus", false},
                      KeyCase{"Space", ' ', "space", false}, KeyCase{"Numpad7", '7', "KP_7", true},
                      KeyCase{"NumpadAdd", '+', "KP_Add", true}));

TEST(KeyEquivalent, CodesWithoutACharacterAreRefused) {
  for (std::string code : {"F13", "ArrowUp", "Key", "KeyAB", "Keya", "Digit10", "", "c"}) {
    auto key = KeyEquivalent::create(code, Modifier::Command);
    EXPECT_FALSE(key.has_value()) << code;
    if (key) continue;
    EXPECT_EQ(key.error(), (MenuError{MenuErrorKind::UnsupportedKey, code}));
  }
  EXPECT_EQ(KeyEquivalent::create("F13", {}).error().message(),
            "unsupported key code for a key equivalent: \"F13\"");
}

}  // namespace
}  // namespace vask::menu
