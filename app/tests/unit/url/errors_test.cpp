// SPDX-License-Identifier: MIT
// The parser's failures and the texts the client shows for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/url/url.h"

namespace vask::url {
namespace {

struct FailureCase {
  std::string_view input;
  ParseError error;
  std::string_view text;
};

TEST(UrlErrors, FailingInputsGiveTheirDisplayText) {
  const FailureCase cases[] = {
      {"", ParseError::RelativeUrlWithoutBase, "relative URL without a base"},
      {"   ", ParseError::RelativeUrlWithoutBase, "relative URL without a base"},
      {"ops.example.org", ParseError::RelativeUrlWithoutBase, "relative URL without a base"},
      {"/just/a/path", ParseError::RelativeUrlWithoutBase, "relative URL without a base"},
      {"1https://example.org", ParseError::RelativeUrlWithoutBase, "relative URL without a base"},
      {"https://", ParseError::EmptyHost, "empty host"},
      {"https://?query", ParseError::EmptyHost, "empty host"},
      {"https://user@/", ParseError::EmptyHost, "empty host"},
      {"https://:443/", ParseError::EmptyHost, "empty host"},
      {"https://%C2%AD/", ParseError::EmptyHost, "empty host"},
      {"sc://user@/", ParseError::EmptyHost, "empty host"},
      {"https://exa mple.com", ParseError::InvalidDomainCharacter, "invalid domain character"},
      {"https://exa%20mple.com", ParseError::InvalidDomainCharacter, "invalid domain character"},
      {"https://a<b/", ParseError::InvalidDomainCharacter, "invalid domain character"},
      {"https://example.org\x7F", ParseError::InvalidDomainCharacter, "invalid domain character"},
      {"file://example:1/", ParseError::InvalidDomainCharacter, "invalid domain character"},
      {"sc://a b/", ParseError::InvalidDomainCharacter, "invalid domain character"},
      {"https://%EF%BF%BD", ParseError::InvalidInternationalDomainName,
       "invalid international domain name"},
      {"https://xn--a.\xC3\x9F/", ParseError::InvalidInternationalDomainName,
       "invalid international domain name"},
      {"https://%FF.example/", ParseError::InvalidInternationalDomainName,
       "invalid international domain name"},
      {"https://example.com:abc/", ParseError::InvalidPort, "invalid port number"},
      {"https://example.com:65536/", ParseError::InvalidPort, "invalid port number"},
      {"https://example.com:99999999999999999999/", ParseError::InvalidPort, "invalid port number"},
      {"https://example.com:-1/", ParseError::InvalidPort, "invalid port number"},
      {"https://1.2.3.256", ParseError::InvalidIpv4Address, "invalid IPv4 address"},
      {"https://0x100000000/", ParseError::InvalidIpv4Address, "invalid IPv4 address"},
      {"https://1.2.3.4.5/", ParseError::InvalidIpv4Address, "invalid IPv4 address"},
      {"https://example.09/", ParseError::InvalidIpv4Address, "invalid IPv4 address"},
      {"https://[::1", ParseError::InvalidIpv6Address, "invalid IPv6 address"},
      {"https://[1:2:3:4:5:6:7:8:9]/", ParseError::InvalidIpv6Address, "invalid IPv6 address"},
      {"https://[::1.2.3.256]/", ParseError::InvalidIpv6Address, "invalid IPv6 address"},
      {"https://[example.com]/", ParseError::InvalidIpv6Address, "invalid IPv6 address"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    auto result = parse(c.input);
    EXPECT_FALSE(result.has_value()) << result->href();
    if (result) continue;
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(message(result.error()), c.text);
  }
}

TEST(UrlErrors, FirstFailureReachedDecides) {
  // The host fails before the port is read.
  EXPECT_EQ(parse("https://1.2.3.256:99999/").error(), ParseError::InvalidIpv4Address);
  // An empty host is found before the IPv6 address would be.
  EXPECT_EQ(parse("https://user@").error(), ParseError::EmptyHost);
}

TEST(UrlErrors, RelativeInputNeedsABaseThatCanServe) {
  auto opaque = parse("mailto:ops@example.org");
  ASSERT_TRUE(opaque.has_value());
  EXPECT_EQ(parse("page", &*opaque).error(), ParseError::RelativeUrlWithoutBase);
  // A fragment alone is the one relative input such a base takes.
  auto with_fragment = parse("#top", &*opaque);
  ASSERT_TRUE(with_fragment.has_value());
  EXPECT_EQ(with_fragment->href(), "mailto:ops@example.org#top");
}

TEST(UrlErrors, InputOfFourGibibytesIsRefusedUnread) {
  // Only the length is looked at, so the view may claim more bytes than exist.
  static const char kBytes[] = "https://example.org/";
  const std::string_view huge(kBytes, std::size_t{1} << 32);
  auto result = parse(huge);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), ParseError::Overflow);
  EXPECT_EQ(message(result.error()), "URLs more than 4 GB are not supported");

  const std::string_view larger(kBytes, (std::size_t{1} << 32) + 12345);
  EXPECT_EQ(parse(larger).error(), ParseError::Overflow);
}

}  // namespace
}  // namespace vask::url
