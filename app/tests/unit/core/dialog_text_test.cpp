// SPDX-License-Identifier: MIT
#include "shell/core/dialog_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vask::core {
namespace {

// A table of texts goes through shorten_for_dialog, and each result is compared with the expected
// beginning of the text and with the flag that tells whether anything was cut. The limits in a row
// are lines first, then characters, and whichever is reached first decides. A text that exactly
// fills both limits comes back whole and unflagged.
struct Case {
  const char* name;
  std::string text;
  TextLimits limits;
  std::string kept;
  bool shortened;
};

TEST(DialogText, CutsAtTheFirstLimitReached) {
  // Every line is five bytes with its break. The kept part of this text is therefore five times
  // the line limit, less one for the final break, which is dropped.
  const std::string many_lines = [] {
    std::string s;
    for (int i = 0; i < 30000; ++i) s += "line\n";
    return s;
  }();
  // Line breaks count as characters: "ab\ncd" is exactly five. With the same limit "abcd\nefgh"
  // would end just after its break, so only "abcd" is kept.
  const Case cases[] = {
      {"fits", "Delete the host?", {3, 100}, "Delete the host?", false},
      {"empty", "", {1, 1}, "", false},
      {"exactly at both limits", "ab\ncd", {2, 5}, "ab\ncd", false},
      {"lines", "a\nb\nc\nd", {3, 100}, "a\nb\nc", true},
      {"crlf is one break", "a\r\nb\r\nc", {2, 100}, "a\r\nb", true},
      {"lone cr breaks a line", "a\rb\rc", {2, 100}, "a\rb", true},
      {"characters", "abcdefgh", {3, 5}, "abcde", true},
      {"cut at a break drops it", "abcd\nefgh", {3, 5}, "abcd", true},
      {"code points, not bytes",
       "\u00e4\u00f6\u00fc\u00df\u20ac",
       {1, 3},
       "\u00e4\u00f6\u00fc",
       true},
      {"four-byte sequences stay whole", "\U0001F600\U0001F601", {1, 1}, "\U0001F600", true},
      {"a stray byte counts as one",
       "\xff\xfe"
       "abc",
       {1, 3},
       "\xff\xfe"
       "a",
       true},
      {"30000 short lines", many_lines, kScriptDialogLimits,
       many_lines.substr(0, 5 * kScriptDialogLimits.lines - 1), true},
      {"10 MB on one line", std::string(10'000'000, 'x'), kScriptDialogLimits,
       std::string(kScriptDialogLimits.characters, 'x'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShortenedText got = shorten_for_dialog(c.text, c.limits);
    EXPECT_EQ(got.text, c.kept);
    EXPECT_EQ(got.shortened, c.shortened);
  }
}

}  // namespace
}  // namespace vask::core
