// SPDX-License-Identifier: MIT
// How soon a page whose web process ended is loaded again.
#include <gtest/gtest.h>

#include <chrono>

#include "shell/core/crash_reload.h"

namespace vask::core {
namespace {

using namespace std::chrono_literals;
using Clock = CrashReload::Clock;

TEST(CrashReload, APageThatKeepsCrashingWaitsLongerEachTime) {
  CrashReload crashes;
  Clock::time_point now{};
  // Each load ends half a second after the client loaded the page again.
  const std::chrono::milliseconds expected[] = {0s, 1s, 2s, 4s, 8s, 16s, 30s, 30s};
  for (auto pause : expected) {
    EXPECT_EQ(crashes.crashed("http://ops/", now), pause) << crashes.crashes_in_a_row();
    now += pause + 500ms;
  }
  EXPECT_EQ(crashes.crashes_in_a_row(), 8u);
}

TEST(CrashReload, ASettledPageOrAnotherAddressStartsAfresh) {
  CrashReload crashes;
  Clock::time_point now{};
  crashes.crashed("http://ops/", now);
  EXPECT_EQ(crashes.crashed("http://ops/", now + 10s), 1s);
  // Ran for a minute after it was loaded again (10 s + the 1 s pause): a first crash again.
  now += 11s + kCrashSettleTime;
  EXPECT_EQ(crashes.crashed("http://ops/", now), 0s);
  EXPECT_EQ(crashes.crashes_in_a_row(), 1u);
  EXPECT_EQ(crashes.crashed("http://ops/", now + 1s), 1s);
  // Just short of settling still counts as a repeat.
  now += 2s + kCrashSettleTime - 1ms;
  EXPECT_EQ(crashes.crashed("http://ops/", now), 2s);

  EXPECT_EQ(crashes.crashed("http://ops/other", now + 1s), 0s);
  EXPECT_EQ(crashes.crashes_in_a_row(), 1u);
}

}  // namespace
}  // namespace vask::core
