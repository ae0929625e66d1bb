// SPDX-License-Identifier: MIT
#include "shell/core/semantic_version.h"

#include <charconv>

namespace vask::core {
namespace {

// Turns text such as 1.4.0-rc.1+b7 into a SemanticVersion and back. parse cuts the text from the
// right: the build part after the first '+', then the pre-release part after the first '-', then
// the three dotted numbers. The helpers check the pieces and return an error text that parse hands
// on unchanged, so a caller gets either a complete version or the first problem met in that order.
bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Digits are checked first, so an empty piece, a sign or a space is reported as an invalid number.
// What is left for from_chars to refuse is overflow: 18446744073709551616 is one too large.
std::expected<std::uint64_t, std::string> parse_number(std::string_view s, std::string_view what) {
  if (!all_digits(s)) return std::unexpected("invalid " + std::string(what) + " version number");
  if (s.size() > 1 && s[0] == '0')
    return std::unexpected("leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size())
    return std::unexpected(std::string(what) + " version number does not fit in 64 bits");
  return value;
}

std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view s,
                                                                       bool numeric_rules) {
  std::vector<std::string> out;
  // An empty piece is an error wherever it stands: a..b fails on the second turn, and a trailing
  // dot as in "a." leaves an empty rest that fails there too.
  while (true) {
    auto dot = s.find('.');
    std::string_view part = s.substr(0, dot);
    if (part.empty()) return std::unexpected(std::string("empty identifier"));
    for (char c : part)
      if (!is_identifier_char(c))
        return std::unexpected(std::string("invalid identifier character"));
    // Refuses 01 but accepts 0 and 01a, which is not all digits. Build identifiers are parsed with
    // numeric_rules off and may be 01.
    if (numeric_rules && all_digits(part) && part.size() > 1 && part[0] == '0')
      return std::unexpected(std::string("leading zero in numeric pre-release identifier"));
    out.emplace_back(part);
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return out;
}

}  // namespace

std::expected<SemanticVersion, std::string> SemanticVersion::parse(std::string_view text) {
  SemanticVersion v;
  std::string_view rest = text;
  // The '+' must be cut before the '-', because build identifiers may contain a dash: 1.2.3+a-b
  // has build a-b and no pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), false);
    if (!build) return std::unexpected(build.error());
    v.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), true);
    if (!pre) return std::unexpected(pre.error());
    v.pre_release = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  const char* names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos))
      return std::unexpected(std::string("expected major.minor.patch"));
    auto n = parse_number(rest.substr(0, dot), names[i]);
    if (!n) return std::unexpected(n.error());
    *fields[i] = *n;
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return v;
}

// Gives back the exact text that parse accepted, since leading zeros in the numbers are refused
// there and identifiers are kept as strings.
std::string SemanticVersion::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  auto join = [&out](char lead, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    out += lead;
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "." : "") + ids[i];
  };
  join('-', pre_release);
  join('+', build);
  return out;
}

}  // namespace vask::core
