// SPDX-License-Identifier: MIT
// HTTP's text rules as every room uses them: tokens, field values, ASCII case.
#include "shell/core/http_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vask::core {
namespace {

TEST(HttpText, TokensAreLettersDigitsAndTheFifteenMarks) {
  for (const char* token : {"GET", "x-custom_1", "!#$%&'*+-.^_`|~", "Z9"})
    EXPECT_TRUE(is_http_token(token)) << token;
  for (const char* text : {"", "a b", "a:b", "a\"b", "(a)", "a/b", "a@b", "a\x7f", "caf\xc3\xa9"})
    EXPECT_FALSE(is_http_token(text)) << text;
}

TEST(HttpText, HeaderValuesAreFieldBytesWithoutControls) {
  for (const char* value : {"", " \t~!azAZ09", "caf\xc3\xa9", "\x80\xff"})
    EXPECT_TRUE(is_http_header_value(value)) << value;
  const std::string values[] = {"a\x1f", "a\x7f", "a\r\nb", std::string("a\0b", 3)};
  for (const auto& value : values) EXPECT_FALSE(is_http_header_value(value)) << value;
}

TEST(HttpText, CaseFoldsAsciiOnly) {
  EXPECT_EQ(ascii_lower("Content-TYPE"), "content-type");
  EXPECT_EQ(ascii_lower("\xc3\x84Z@["),
            "\xc3\x84z@[");  // UTF-8 bytes and the neighbours of A-Z stay
  EXPECT_TRUE(ascii_iequals("Vask-Callback", "vask-CALLBACK"));
  EXPECT_FALSE(ascii_iequals("vask", "vas"));
  EXPECT_FALSE(ascii_iequals("\xc3\x84", "\xc3\xa4"));
}

}  // namespace
}  // namespace vask::core
