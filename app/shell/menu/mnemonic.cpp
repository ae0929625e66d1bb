// SPDX-License-Identifier: MIT
#include "shell/menu/mnemonic.h"

namespace vask::menu {

std::string remove_mnemonic_markers(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] != '&') {
      out += stored[i];
      continue;
    }
    // A marker: the character after it (if any) is taken literally, even another "&".
    if (i + 1 < stored.size()) out += stored[++i];
  }
  return out;
}

std::string to_underscore_mnemonic(std::string_view stored) {
  std::string out;
  out.reserve(stored.size() + 2);
  bool marked = false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (c == '&') {
      if (i + 1 >= stored.size()) break;
      c = stored[++i];
      // Only the first marker becomes a mnemonic; "&&" and later markers are plain text.
      if (c != '&' && c != '_' && !marked) {
        out += '_';
        marked = true;
      }
    }
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

std::string escape_mnemonic_markers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

}  // namespace vask::menu
