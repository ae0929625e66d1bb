// SPDX-License-Identifier: MIT
// WHATWG URL parsing and serialisation.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vask::url {

// The parser's failures, each with the text the client shows for it.
enum class ParseError : std::uint8_t {
  RelativeUrlWithoutBase,
  EmptyHost,
  InvalidDomainCharacter,
  InvalidInternationalDomainName,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  Overflow,  // input, or the URL it serialises to, of 4 GiB or more
};

// "relative URL without a base", "empty host", ...
std::string_view message(ParseError error);

class Url {
 public:
  // The serialised URL.
  const std::string& href() const { return href_; }

  std::string_view scheme() const;  // without ':'
  std::string_view username() const;
  std::string_view password() const;
  bool has_host() const;                      // false for a null host
  std::string_view host() const;              // serialised host without port; empty when null
  std::optional<std::uint16_t> port() const;  // nullopt when null (a default port is never kept)
  std::string_view pathname() const;          // serialised path, or the opaque path
  std::optional<std::string_view> query() const;     // without '?'
  std::optional<std::string_view> fragment() const;  // without '#'
  bool is_special() const;
  bool has_opaque_path() const;

  // The URL Standard's API getters ("https:", "host:port", "?q", "#f").
  std::string protocol() const;
  std::string host_with_port() const;
  std::string search() const;
  std::string hash() const;
  // Serialised origin; "null" for an opaque origin.
  std::string origin() const;

 private:
  friend class Parser;
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

  std::string href_;
  // Component boundaries inside href_. With a host, href_ reads
  // scheme ":" "//" [username [":" password] "@"] host [":" port] path ...
  std::uint32_t scheme_end_ = 0;    // index of ':'
  std::uint32_t username_end_ = 0;  // username is [scheme_end_ + 3, username_end_)
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t pathname_start_ = 0;
  std::uint32_t query_start_ = kAbsent;     // index of '?'
  std::uint32_t fragment_start_ = kAbsent;  // index of '#'
  std::optional<std::uint16_t> port_;
  bool has_host_ = false;
  bool opaque_path_ = false;
};

// Parses input with an optional base URL.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// The URL Standard's domain to ASCII (UTS 46, non-transitional, CheckBidi, CheckJoiners), with the
// host parser's refusal of forbidden domain code points. The domain is already percent-decoded.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain);

}  // namespace vask::url
