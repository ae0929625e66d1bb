// SPDX-License-Identifier: MIT
#include "shell/url/text.h"

#include <gtest/gtest.h>

namespace vask::url {
namespace {

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"", ""},         {"/%69ndex.html", "/index.html"},
      {"%2F%2f", "//"}, {"a%20b", "a b"},
      {"%", "%"},       {"%4", "%4"},
      {"%zz", "%zz"},   {"100%", "100%"},
      {"%%41", "%A"},   {"%C3%B6", "\xC3\xB6"},
      {"+", "+"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"plain", "plain"},
      {"ben\xC3\xB6tigt", "ben\xC3\xB6tigt"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xC3", "\uFFFD"},      // cut short at the end
      {"\xE2\x82", "\uFFFD"},  // one replacement for the valid prefix
      {"\xE2\x82x", "\uFFFDx"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // over-long form
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80\x80", "\uFFFD\uFFFD"},
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vask::url
