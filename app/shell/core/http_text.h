// SPDX-License-Identifier: MIT
// HTTP's text rules, shared by every room that reads or writes header fields: tokens (method
// and header names), field values and ASCII case.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace vask::core {

// A tchar: a letter, a digit or one of !#$%&'*+-.^_`|~.
constexpr bool is_http_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An HTTP token (method or header name): one or more tchar.
constexpr bool is_http_token(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_http_token_char);
}

// A header value as HTTP allows it: visible ASCII, space, horizontal tab and the bytes
// 0x80-0xFF. Control characters cannot be carried as they are; bytes outside ASCII are for the
// handler to judge.
constexpr bool is_http_header_value(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7f);
  });
}

// Lower-cases A-Z only; every other byte (UTF-8 included) stays as it is.
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace vask::core
