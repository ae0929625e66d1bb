// SPDX-License-Identifier: MIT
#include "shell/core/preferred_languages.h"

#include <algorithm>

namespace vask::core {
namespace {

// Builds language tags from POSIX locale names by cutting each name into language, territory and
// modifier, checking the parts and joining them again in BCP 47 order. The list function runs
// every name through this, skips those that give no tag, and keeps the caller's order. Letter
// tests and case changes cover ASCII only, so the process's locale has no influence.
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool all_of(std::string_view text, bool (*test)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::optional<std::string> bcp47_from_posix_locale(std::string_view name) {
  std::string_view modifier;
  // The modifier is cut off before the codeset, as it comes last: in "ca_ES.UTF-8@valencia"
  // cutting at the dot first would lose it. That name ends up as "ca-ES-valencia".
  if (auto at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string_view language = name, territory;
  // Kept apart from the territory text so that "de_", with nothing after the underscore, is
  // rejected below rather than read as plain "de".
  const bool has_territory = name.find('_') != std::string_view::npos;
  if (auto underscore = name.find('_'); has_territory) {
    language = name.substr(0, underscore);
    territory = name.substr(underscore + 1);
  }
  // "C" and "POSIX" are one letter or five: neither is a language subtag.
  if (language.size() < 2 || language.size() > 3 || !all_of(language, is_ascii_alpha))
    return std::nullopt;
  std::string tag = lower(language);

  // glibc's modifiers that are scripts or registered variants; others (euro, ...) say nothing
  // about the language.
  std::string script, variant;
  const std::string mod = lower(modifier);
  if (mod == "latin")
    script = "Latn";
  else if (mod == "cyrillic")
    script = "Cyrl";
  else if (mod == "devanagari")
    script = "Deva";
  else if (mod == "valencia")
    variant = "valencia";
  if (!script.empty()) tag += "-" + script;

  if (has_territory) {
    if (territory.size() == 2 && all_of(territory, is_ascii_alpha))
      tag += "-" + upper(territory);
    else if (territory.size() == 3 && all_of(territory, is_ascii_digit))
      tag += "-" + std::string(territory);
    else
      return std::nullopt;
  }
  if (!variant.empty()) tag += "-" + variant;
  return tag;
}

std::vector<std::string> preferred_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> tags;
  for (const auto& name : locale_names) {
    auto tag = bcp47_from_posix_locale(name);
    // Names differing only in codeset give the same tag: "de_DE.UTF-8" and "de_DE" leave one
    // "de-DE", at the place of the first.
    if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) tags.push_back(*tag);
  }
  if (tags.empty()) tags.emplace_back("en-US");
  return tags;
}

}  // namespace vask::core
