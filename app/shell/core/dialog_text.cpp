// SPDX-License-Identifier: MIT
#include "shell/core/dialog_text.h"

namespace vask::core {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length in bytes of the sequence starting at `at`: a lead byte and the continuation bytes that
// follow it (at most three); a stray byte stands alone.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t length = 1;
  while (length < expected && at + length < text.size() &&
         is_continuation(static_cast<unsigned char>(text[at + length])))
    ++length;
  return length;
}

}  // namespace

ShortenedText shorten_for_dialog(std::string_view text, TextLimits limits) {
  std::size_t lines = 1;
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    const bool second_half_of_crlf = c == '\n' && at > 0 && text[at - 1] == '\r';
    if ((c == '\n' || c == '\r') && !second_half_of_crlf) {
      if (lines >= limits.lines) break;
      ++lines;
    }
    if (characters >= limits.characters) break;
    ++characters;
    at += sequence_length(text, at);
  }
  if (at >= text.size()) return {std::string(text), false};
  std::string_view kept = text.substr(0, at);
  // A cut right after \r of a \r\n, or after any break, leaves no dangling line break.
  while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.remove_suffix(1);
  return {std::string(kept), true};
}

}  // namespace vask::core
