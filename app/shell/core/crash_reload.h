// SPDX-License-Identifier: MIT
// When a page whose web process ended is loaded again: at once after a single crash, after a
// growing pause when the same page keeps ending soon after it was loaded again (a page that
// crashes on every load would otherwise be reloaded without pause, for ever).
#pragma once

#include <chrono>
#include <string>

namespace vask::core {

// A page that ran this long after it was loaded again has settled: its next crash is a first.
inline constexpr std::chrono::seconds kCrashSettleTime{60};

class CrashReload {
 public:
  using Clock = std::chrono::steady_clock;

  // The web process showing uri ended at now. Returns the pause before the page is loaded
  // again: zero for a first crash, else the outage schedule's pause for the repeats so far.
  std::chrono::milliseconds crashed(std::string uri, Clock::time_point now);

  // How many crashes of the same page followed each other, the last one included.
  unsigned crashes_in_a_row() const { return in_a_row_; }

 private:
  std::string uri_;
  unsigned in_a_row_ = 0;
  Clock::time_point reloaded_at_{};
};

}  // namespace vask::core
