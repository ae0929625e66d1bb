// SPDX-License-Identifier: MIT
#include "shell/core/displayable_scheme.h"

#include <algorithm>
#include <array>

#include "shell/core/http_text.h"

namespace vask::core {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// What WebKitGTK loads or runs by itself. "resource" serves the program's GResources and
// "webkit-pdfjs-viewer" the engine's PDF viewer.
constexpr std::array<std::string_view, 9> kEngineSchemes = {
    "http",       "https",    "file",
    "data",       "blob",     "about",
    "javascript", "resource", "webkit-pdfjs-viewer"};

}  // namespace

// Looks at syntax only: "localhost:8080" gives "localhost", while "/index.html" and "1a:x" give
// nothing. Text that ends before a ":" has no scheme either.
std::optional<std::string> uri_scheme(std::string_view uri) {
  // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  if (uri.empty() || !is_ascii_alpha(uri.front())) return std::nullopt;
  std::string scheme;
  for (char c : uri) {
    if (c == ':') return scheme;
    if (!is_ascii_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return std::nullopt;
    scheme.push_back(ascii_lower(c));
  }
  return std::nullopt;
}

bool web_view_displays(std::string_view uri, const std::vector<std::string>& custom_schemes) {
  auto scheme = uri_scheme(uri);
  // A relative reference has no scheme and counts as not displayable, so callers need to pass
  // absolute URIs.
  if (!scheme) return false;
  if (std::find(kEngineSchemes.begin(), kEngineSchemes.end(), *scheme) != kEngineSchemes.end())
    return true;
  return std::any_of(custom_schemes.begin(), custom_schemes.end(), [&](const std::string& own) {
    // With both ends given, std::equal also compares lengths, so "app" does not match "apps". Only
    // the custom name is lower-cased here, because uri_scheme has already done that for the other
    // side.
    return std::equal(own.begin(), own.end(), scheme->begin(), scheme->end(),
                      [](char a, char b) { return ascii_lower(a) == b; });
  });
}

}  // namespace vask::core
