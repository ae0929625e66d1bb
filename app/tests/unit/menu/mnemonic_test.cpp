// SPDX-License-Identifier: MIT
#include "shell/menu/mnemonic.h"

#include <gtest/gtest.h>

#include <string>

namespace vask::menu {
namespace {

struct MnemonicCase {
  std::string stored;
  std::string displayed;
  std::string underscored;
};

class MnemonicTest : public ::testing::TestWithParam<MnemonicCase> {};

TEST_P(MnemonicTest, DisplayedAndUnderscoreFormsAgree) {
  const auto& c = GetParam();
  EXPECT_EQ(remove_mnemonic_markers(c.stored), c.displayed);
  EXPECT_EQ(to_underscore_mnemonic(c.stored), c.underscored);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MnemonicTest,
    ::testing::Values(MnemonicCase{"C&lose Window", "Close Window", "C_lose Window"},
                      MnemonicCase{"Select &All", "Select All", "Select _All"},
                      MnemonicCase{"R&&D", "R&D", "R&D"},
                      MnemonicCase{"Save&", "Save", "Save"},  // trailing marker dropped
                      MnemonicCase{"&", "", ""}, MnemonicCase{"", "", ""},
                      MnemonicCase{"&&&x", "&x", "&_x"},
                      MnemonicCase{"&a&b", "ab", "_ab"},  // one mnemonic only
                      MnemonicCase{"snake_case &Go", "snake_case Go", "snake__case _Go"},
                      MnemonicCase{"&_x", "_x", "__x"},
                      MnemonicCase{"Emoji & Symbols", "Emoji  Symbols", "Emoji _ Symbols"},
                      MnemonicCase{"\u00c4&\u00f6", "\u00c4\u00f6", "\u00c4_\u00f6"}));

TEST(Mnemonic, EscapedTextShowsUnchanged) {
  for (std::string text : {"R&D", "a && b&", "&", "plain"})
    EXPECT_EQ(remove_mnemonic_markers(escape_mnemonic_markers(text)), text);
}

}  // namespace
}  // namespace vask::menu
