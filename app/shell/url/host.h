// SPDX-License-Identifier: MIT
// Host parsing: domains, IPv4, IPv6 and opaque hosts, each returned serialised.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/url/url.h"

namespace vask::url::detail {

// The host parser; is_opaque is true for hosts of non-special schemes.
std::expected<std::string, ParseError> parse_host(std::string_view input, bool is_opaque);

}  // namespace vask::url::detail
