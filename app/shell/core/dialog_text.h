// SPDX-License-Identifier: MIT
// Texts a page hands the client's own dialogs (a script dialog's message, a server's realm),
// cut to what a dialog can show at once: laying out megabytes of text would stall the main
// thread for minutes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vask::core {

struct TextLimits {
  std::size_t lines;       // line breaks: \n, \r\n or \r
  std::size_t characters;  // Unicode code points, line breaks included
};

// A script dialog's message: a screenful.
inline constexpr TextLimits kScriptDialogLimits{30, 2000};
// A realm names a protected area: a line or two.
inline constexpr TextLimits kRealmLimits{2, 200};

struct ShortenedText {
  std::string text;
  bool shortened = false;
};

// The start of `text` within `limits`, cut at a code point boundary and without the line break
// it was cut at; text that fits is returned unchanged. Bytes that are not UTF-8 count as one
// character each (the caller makes the result valid for display).
ShortenedText shorten_for_dialog(std::string_view text, TextLimits limits);

}  // namespace vask::core
