// SPDX-License-Identifier: MIT
// Addresses the client is started with, parsed and normalised as the window loads them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "shell/url/url.h"

namespace vask::url {
namespace {

TEST(UrlAccepted, TargetAddressesAreNormalised) {
  const struct {
    std::string_view input;
    std::string_view href;
  } cases[] = {
      {"https://ops.vask.example", "https://ops.vask.example/"},
      {"  https://ops.vask.example \n", "https://ops.vask.example/"},
      {"\x01\x1F https://ops.vask.example/\x7F\x1F", "https://ops.vask.example/%7F"},
      {"https:///ops.vask.example", "https://ops.vask.example/"},
      {"HTTPS://OPS.Vask.Example:443", "https://ops.vask.example/"},
      {"ht\ttps://ops.\nvask.example/a\r/b", "https://ops.vask.example/a/b"},
      {"http://127.0.0.1:8080/probe?x=1#f", "http://127.0.0.1:8080/probe?x=1#f"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://[0:0:0:0:0:0:0:1]:9000", "http://[::1]:9000/"},
      {"file:///tmp/a/../b", "file:///tmp/b"},
      {"https://b\xC3\xBC"
       "cher.example/",
       "https://xn--bcher-kva.example/"},
      {"data:text/html,<p>hi</p>", "data:text/html,<p>hi</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    auto result = parse(c.input);
    EXPECT_TRUE(result.has_value()) << message(result.error());
    if (!result) continue;
    EXPECT_EQ(result->href(), c.href);
  }
}

TEST(UrlAccepted, ComponentsOfAFullUrl) {
  auto u = parse("https://us%er:pa:ss@Example.ORG:8443/a/./b/../c%2e%2E/?q=1'#frag ment");
  ASSERT_TRUE(u.has_value()) << message(u.error());
  EXPECT_EQ(u->href(), "https://us%er:pa%3Ass@example.org:8443/a/c%2e%2E/?q=1%27#frag%20ment");
  EXPECT_EQ(u->scheme(), "https");
  EXPECT_EQ(u->username(), "us%er");
  EXPECT_EQ(u->password(), "pa%3Ass");
  EXPECT_TRUE(u->has_host());
  EXPECT_EQ(u->host(), "example.org");
  EXPECT_EQ(u->port(), 8443);
  EXPECT_EQ(u->host_with_port(), "example.org:8443");
  EXPECT_EQ(u->pathname(), "/a/c%2e%2E/");
  EXPECT_EQ(u->query(), "q=1%27");
  EXPECT_EQ(u->fragment(), "frag%20ment");
  EXPECT_TRUE(u->is_special());
  EXPECT_FALSE(u->has_opaque_path());
  EXPECT_EQ(u->origin(), "https://example.org:8443");
}

TEST(UrlAccepted, NullAndEmptyComponentsDiffer) {
  auto bare = parse("sc:opaque");
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->has_host());
  EXPECT_TRUE(bare->has_opaque_path());
  EXPECT_EQ(bare->query(), std::nullopt);
  EXPECT_EQ(bare->fragment(), std::nullopt);
  EXPECT_EQ(bare->origin(), "null");

  auto empty = parse("sc://?#");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->has_host());
  EXPECT_EQ(empty->host(), "");
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(empty->fragment(), "");
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");
  EXPECT_EQ(empty->href(), "sc://?#");
}

}  // namespace
}  // namespace vask::url

namespace vask::url {
namespace {

// Non-ASCII domains whose ASCII form is longer than the UTF-8 input.
TEST(UrlAccepted, LongInternationalDomainsConvertWhole) {
  std::string many_labels;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    many_labels += i == 0 ? "" : ".";
    many_labels +=
        "b\xC3\xBC"
        "cher";
    expected += i == 0 ? "" : ".";
    expected += "xn--bcher-kva";
  }
  auto converted = domain_to_ascii(many_labels);
  ASSERT_TRUE(converted.has_value()) << message(converted.error());
  EXPECT_EQ(*converted, expected);

  // One long label of varied ideographs, then the same label twice: each half converts alone.
  std::string label;
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 1500; cp += 7) {
    label += static_cast<char>(0xE0 | (cp >> 12));
    label += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    label += static_cast<char>(0x80 | (cp & 0x3F));
  }
  auto one = domain_to_ascii(label);
  ASSERT_TRUE(one.has_value());
  EXPECT_TRUE(one->starts_with("xn--"));
  auto two = parse("https://" + label + "." + label + "/");
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->host(), *one + "." + *one);
}

}  // namespace
}  // namespace vask::url
