// SPDX-License-Identifier: MIT
#include "shell/core/find_matches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::core {
namespace {

// These tests give FindMatches a new search, the counts reported for it and steps in both
// directions, then check the position and the text built from them. Positions count from 1, and 0
// stands for nothing found. A repeated count leaves the position alone unless it now lies beyond
// the last match.
TEST(FindMatches, StepsWrapAroundBothWays) {
  FindMatches matches;
  EXPECT_EQ(matches.text(), "");
  matches.new_search();
  matches.found(3);
  // Each step is followed by the engine's count again, as it reports after every step.
  const std::vector<std::pair<bool, unsigned>> steps = {{true, 2},  {true, 3},  {true, 1},
                                                        {false, 3}, {false, 2}, {false, 1}};
  // The position starts at 1, so two steps forward reach 3 and the third wraps to 1; the first
  // step back then wraps to 3.
  for (const auto& [forward, expected] : steps) {
    matches.step(forward);
    matches.found(3);
    EXPECT_EQ(matches.position(), expected) << (forward ? "next" : "previous");
  }
  EXPECT_EQ(matches.text(), "1 of 3 matches");
}

TEST(FindMatches, ANewSearchStartsAtTheFirstAndFewerMatchesKeepThePositionWithinThem) {
  FindMatches matches;
  matches.new_search();
  matches.found(5);
  // Three steps from the first match reach 4. When the count falls to 2, the position is pulled
  // back to 2.
  for (int i = 0; i < 3; ++i) matches.step(true);
  EXPECT_EQ(matches.text(), "4 of 5 matches");
  matches.found(2);  // the page lost some
  EXPECT_EQ(matches.text(), "2 of 2 matches");
  matches.new_search();
  matches.found(1);
  EXPECT_EQ(matches.text(), "1 of 1 match");
  // With a single match, a step back wraps onto that same match.
  matches.step(false);
  EXPECT_EQ(matches.position(), 1u);
}

TEST(FindMatches, NothingFound) {
  FindMatches matches;
  matches.new_search();
  matches.failed();
  EXPECT_EQ(matches.text(), "No matches");
  matches.step(true);  // nothing to step to
  EXPECT_EQ(matches.position(), 0u);
  matches.clear();
  EXPECT_EQ(matches.text(), "");
}

}  // namespace
}  // namespace vask::core
