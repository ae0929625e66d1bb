// SPDX-License-Identifier: MIT
// The user's languages for the web engine, from the locale names the desktop lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vask::core {

// A POSIX locale name (language[_territory][.codeset][@modifier]) as a BCP 47 tag:
// "de_DE.UTF-8" gives "de-DE", "sr_RS@latin" gives "sr-Latn-RS". Nothing for a name that names
// no language ("C", "POSIX", "C.UTF-8") or that is not a locale name.
std::optional<std::string> bcp47_from_posix_locale(std::string_view name);

// The tags for a list of locale names, most preferred first (GLib's g_get_language_names
// order), without repeats; "en-US" when none of them names a language.
std::vector<std::string> preferred_languages(const std::vector<std::string>& locale_names);

}  // namespace vask::core
