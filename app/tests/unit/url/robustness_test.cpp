// SPDX-License-Identifier: MIT
// Arbitrary bytes never crash the parser, and whatever it accepts is consistent.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "shell/url/url.h"

namespace vask::url {
namespace {

// The href put together again from the accessors, as the serialiser writes it.
std::string reassemble(const Url& u) {
  std::string out(u.scheme());
  out += ':';
  if (u.has_host()) {
    out += "//";
    if (!u.username().empty() || !u.password().empty()) {
      out += u.username();
      if (!u.password().empty()) {
        out += ':';
        out += u.password();
      }
      out += '@';
    }
    out += u.host_with_port();
  } else if (!u.has_opaque_path() && u.pathname().starts_with("//")) {
    out += "/.";
  }
  out += u.pathname();
  if (u.query()) {
    out += '?';
    out += *u.query();
  }
  if (u.fragment()) {
    out += '#';
    out += *u.fragment();
  }
  return out;
}

void check_accepted(const Url& u, std::string_view input) {
  SCOPED_TRACE(::testing::PrintToString(std::string(input)));
  for (char c : u.href()) {
    // Everything outside printable ASCII is percent-encoded or punycoded.
    ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << ::testing::PrintToString(u.href());
  }
  ASSERT_EQ(reassemble(u), u.href());
  auto again = parse(u.href());
  ASSERT_TRUE(again.has_value()) << u.href() << ": " << message(again.error());
  ASSERT_EQ(again->href(), u.href());
}

TEST(UrlRobustness, RandomBytesNeverCrashAndAcceptedUrlsAreStable) {
  std::vector<Url> bases;
  for (std::string_view b : {"http://user:pw@example.org:81/a/b?q#f", "file:///C:/dir/file",
                             "sc://host/x/y", "sc:opaque", "https://[::1]/"}) {
    auto parsed = parse(b);
    ASSERT_TRUE(parsed.has_value());
    bases.push_back(*parsed);
  }
  // Prefixes that lead deep into the state machine, and the bytes that steer it.
  const std::string_view prefixes[] = {"",       "http://", "https://", "file:", "file://",
                                       "sc://",  "sc:",     "ws:",      "//",    "\\\\",
                                       "http:/", "blob:",   "c:",       "/.",    "https://["};
  const std::string_view alphabet = "/\\:@[]?#.%2eE0x1aAfFC|  \t\n<>^'\"`{}~";
  std::mt19937 random(20261220);
  std::size_t accepted = 0;
  for (int round = 0; round < 60000; ++round) {
    std::string input(prefixes[random() % std::size(prefixes)]);
    const std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned pick = random() % 8;
      if (pick < 5) {
        input += alphabet[random() % alphabet.size()];
      } else if (pick < 7) {
        input += static_cast<char>('a' + random() % 26);
      } else {
        input += static_cast<char>(random() % 256);  // any byte, valid UTF-8 or not
      }
    }
    auto plain = parse(input);
    if (plain) {
      ++accepted;
      check_accepted(*plain, input);
    }
    auto relative = parse(input, &bases[random() % bases.size()]);
    if (relative) {
      ++accepted;
      check_accepted(*relative, input);
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  // The walk reaches the accepting paths, not only the early failures.
  EXPECT_GT(accepted, 20000u);
}

TEST(UrlRobustness, LongInputsParseInOnePass) {
  std::string input = "https://example.org/";
  for (int i = 0; i < 20000; ++i) input += "../a/./%2e%2E/b\\";
  input += std::string(100000, '@') + "?" + std::string(100000, '#');
  auto u = parse(input);
  ASSERT_TRUE(u.has_value()) << message(u.error());
  EXPECT_EQ(u->host(), "example.org");
  EXPECT_EQ(u->pathname().substr(0, 3), "/b/");
}

}  // namespace
}  // namespace vask::url
