// SPDX-License-Identifier: MIT
// Turning a local-content path into a served asset: look-up with fallbacks and content type.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/content/asset_table.h"

namespace vask::content {

struct LocalAsset {
  Bytes body;
  std::string content_type;
  // Value of a Content-Security-Policy header; only set when a policy is configured.
  std::optional<std::string> csp;
};

// Resolves the path part of a local-content request. One trailing "/" is dropped, the rest is
// percent-decoded; a miss falls back to name + ".html", name + "/index.html", then "index.html".
// The error text is "asset not found: " + the name looked for.
std::expected<LocalAsset, std::string> resolve_asset(const EmbeddedAssets& assets,
                                                     std::string_view path);

// The content type for body served under name: the extension decides for text formats, then
// the leading bytes, then the extension again, and "text/html" when nothing else applies.
std::string choose_content_type(std::span<const std::uint8_t> body, std::string_view name);

// Our HTML rule: after leading white space, one of the usual openings ("<!DOCTYPE HTML",
// "<HTML", "<P", "<!--", ...) in any case, followed by ">" or a space.
bool sniff_html(std::span<const std::uint8_t> body);

// The MIME type recognised from the leading bytes, or nothing when the bytes say nothing
// definite (plain text, unknown binary, empty).
std::optional<std::string> sniff_content_type(std::span<const std::uint8_t> body);

}  // namespace vask::content
