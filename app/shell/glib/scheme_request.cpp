// SPDX-License-Identifier: MIT
#include "shell/glib/scheme_request.h"

#include <algorithm>
#include <string>

namespace vask::glib {

// Validates scheme names and requests by syntax alone and assembles response header fields. The
// URL check carries the others: the name check passes it the name plus a colon, and the request
// check adds method and header syntax. Nothing need follow the colon, so "a:" passes, while ":a"
// and "1a:b" fail.
bool is_absolute_url(std::string_view text) {
  auto colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  auto scheme = text.substr(0, colon);
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(scheme.front())) return false;
  if (!std::ranges::all_of(scheme, [&](char c) {
        return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
      }))
    return false;
  return std::ranges::all_of(text.substr(colon + 1), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f;
  });
}

bool is_custom_scheme_name(std::string_view name) {
  // A colon is refused first, since "a:b" would otherwise pass as the URL "a:b:".
  if (name.empty() || name.find(':') != std::string_view::npos ||
      !is_absolute_url(std::string(name) + ":"))
    return false;
  // Compared without regard to case, so "HTTP" is refused as well.
  for (std::string_view engine : {"http", "https", "file", "about", "blob", "data", "javascript",
                                  "ws", "wss", "ftp", "webkit-pdfjs-viewer", "resource"})
    if (core::ascii_iequals(name, engine)) return false;
  return true;
}

bool is_buildable_request(std::string_view url, std::string_view method,
                          const core::HttpHeaders& headers) {
  if (!is_absolute_url(url) || !is_http_token(method)) return false;
  return std::ranges::all_of(headers, [](const core::HttpHeader& h) {
    return is_http_token(h.name) && is_http_header_value(h.value);
  });
}

core::HttpHeaders response_header_fields(const core::HttpResponse& response) {
  core::HttpHeaders fields;
  fields.reserve(response.headers.size() + 2);
  // The type goes first and is copied again with the response's own headers below; the length is
  // counted from the body, so 5 bytes give "5".
  if (auto type = core::find_header(response.headers, "Content-Type"))
    fields.push_back({"content-type", std::string(*type)});
  fields.push_back({"content-length", std::to_string(response.body.size())});
  fields.insert(fields.end(), response.headers.begin(), response.headers.end());
  return fields;
}

}  // namespace vask::glib
