// SPDX-License-Identifier: MIT
#include "shell/core/find_matches.h"

#include <algorithm>
#include <cstdio>

#include "shell/core/translate.h"

namespace vask::core {

void FindMatches::new_search() {
  searched_ = true;
  position_ = 1;
  count_ = 0;
}

void FindMatches::step(bool forward) {
  if (count_ == 0) return;
  position_ = forward ? position_ % count_ + 1 : (position_ + count_ - 2) % count_ + 1;
}

void FindMatches::found(unsigned count) {
  searched_ = true;
  count_ = count;
  // Fewer matches than before (the page changed): stay within them.
  position_ = count == 0 ? 0 : std::clamp(position_, 1u, count);
}

void FindMatches::failed() {
  searched_ = true;
  position_ = 0;
  count_ = 0;
}

void FindMatches::clear() { *this = FindMatches{}; }

std::string FindMatches::text() const {
  if (!searched_) return {};
  if (count_ == 0) return translate("No matches");
  // TRANSLATORS: the match the find bar is at, of how many there are in the page.
  const char* format = translate_plural("%u of %u match", "%u of %u matches", count_);
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, position_, count_);
  return buffer;
}

}  // namespace vask::core
