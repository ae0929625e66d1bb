// SPDX-License-Identifier: MIT
#include "shell/url/url.h"

#include <string>

namespace vask::url {

// Gives errors their text and reads the parts of a parsed URL back out of href_. Most parts are
// slices between the offsets stored by the parser, so the accessors depend on href_ and the
// offsets staying in step. The ones returning std::string_view point into the Url and must not
// outlive its text, while those returning std::string build a new one.
std::string_view message(ParseError error) {
  switch (error) {
    case ParseError::RelativeUrlWithoutBase:
      return "relative URL without a base";
    case ParseError::EmptyHost:
      return "empty host";
    case ParseError::InvalidDomainCharacter:
      return "invalid domain character";
    case ParseError::InvalidInternationalDomainName:
      return "invalid international domain name";
    case ParseError::InvalidPort:
      return "invalid port number";
    case ParseError::InvalidIpv4Address:
      return "invalid IPv4 address";
    case ParseError::InvalidIpv6Address:
      return "invalid IPv6 address";
    case ParseError::Overflow:
      return "URLs more than 4 GB are not supported";
  }
  return "invalid URL";
}

std::string_view Url::scheme() const { return std::string_view(href_).substr(0, scheme_end_); }

std::string_view Url::username() const {
  if (!has_host_) return {};
  // Skips the "://" after the scheme.
  const std::uint32_t start = scheme_end_ + 3;
  return std::string_view(href_).substr(start, username_end_ - start);
}

std::string_view Url::password() const {
  if (!has_host_ || username_end_ >= host_start_ || href_[username_end_] != ':') return {};
  // Between ':' and '@'.
  return std::string_view(href_).substr(username_end_ + 1, host_start_ - username_end_ - 2);
}

bool Url::has_host() const { return has_host_; }

std::string_view Url::host() const {
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::optional<std::uint16_t> Url::port() const { return port_; }

std::string_view Url::pathname() const {
  std::uint32_t end = static_cast<std::uint32_t>(href_.size());
  // The query comes before the fragment, so its offset is the nearer end of the path when both
  // exist.
  if (query_start_ != kAbsent) {
    end = query_start_;
  } else if (fragment_start_ != kAbsent) {
    end = fragment_start_;
  }
  return std::string_view(href_).substr(pathname_start_, end - pathname_start_);
}

std::optional<std::string_view> Url::query() const {
  // An absent query gives nullopt, while a bare "?" gives an empty string; search() returns an
  // empty string for both.
  if (query_start_ == kAbsent) return std::nullopt;
  const std::uint32_t end =
      fragment_start_ != kAbsent ? fragment_start_ : static_cast<std::uint32_t>(href_.size());
  return std::string_view(href_).substr(query_start_ + 1, end - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
  if (fragment_start_ == kAbsent) return std::nullopt;
  return std::string_view(href_).substr(fragment_start_ + 1);
}

bool Url::is_special() const {
  const std::string_view s = scheme();
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool Url::has_opaque_path() const { return opaque_path_; }

std::string Url::protocol() const {
  std::string out(scheme());
  out += ':';
  return out;
}

std::string Url::host_with_port() const {
  if (!has_host_) return {};
  std::string out(host());
  if (port_) {
    out += ':';
    out += std::to_string(*port_);
  }
  return out;
}

std::string Url::search() const {
  const auto q = query();
  if (!q || q->empty()) return {};
  std::string out = "?";
  out += *q;
  return out;
}

std::string Url::hash() const {
  const auto f = fragment();
  if (!f || f->empty()) return {};
  std::string out = "#";
  out += *f;
  return out;
}

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    // The origin of the URL the blob path names, when that is a web URL.
    {
      auto inner = parse(pathname());
      if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
        return inner->origin();
      }
    }
    return "null";
  }
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out(s);
    out += "://";
    out += host_with_port();
    return out;
  }
  return "null";
}

}  // namespace vask::url
