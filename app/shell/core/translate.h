// SPDX-License-Identifier: MIT
// The client's own user-visible texts in the user's language (gettext). Source texts are English;
// a text with no translation, or a locale with none, shows the English text.
#pragma once

#include <string>

namespace vask::core {

// The message catalogue's domain: the package name, as the installed .mo files are named.
inline constexpr char kTextDomain[] = "vask-ops-desktop";

// Binds the domain to the catalogue directory beside the program (`<bin>/../share/locale`, which
// is both the installed layout and the build tree's), else to `fallback_dir`. Call once in main
// before any text is looked up.
void bind_translations(const char* fallback_dir);

// The translation of `msgid` in the current LC_MESSAGES locale, UTF-8.
const char* translate(const char* msgid);

// The plural form for `n` of (`singular`, `plural`).
const char* translate_plural(const char* singular, const char* plural, unsigned long n);

// The directory bind_translations chose (empty before it ran).
std::string translations_dir();

}  // namespace vask::core
