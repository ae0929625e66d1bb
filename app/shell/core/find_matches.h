// SPDX-License-Identifier: MIT
// Where a find in the page stands, as the find bar shows it ("3 of 12 matches"). The engine
// tells how many matches there are, not which one it is at: it starts a new search at the first
// match and steps one match at a time, wrapping around, so the position is counted here.
#pragma once

#include <string>

namespace vask::core {

class FindMatches {
 public:
  // A new text to find: the engine starts again at its first match.
  void new_search();
  // The user stepped to the next (or previous) match.
  void step(bool forward);
  // The engine found the text `count` times, after a search or a step.
  void found(unsigned count);
  // The engine found nothing, or there is nothing to find.
  void failed();
  void clear();

  unsigned position() const { return position_; }  // 1-based; 0 with no match
  unsigned count() const { return count_; }
  // In the user's language: empty before any search, "No matches", or "3 of 12 matches".
  std::string text() const;

 private:
  unsigned position_ = 0;
  unsigned count_ = 0;
  bool searched_ = false;
};

}  // namespace vask::core
