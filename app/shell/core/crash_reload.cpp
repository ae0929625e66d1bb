// SPDX-License-Identifier: MIT
#include "shell/core/crash_reload.h"

#include <utility>

#include "shell/core/load_retry.h"

namespace vask::core {

// Counts crashes of one page in a row: another uri, or a crash 60 seconds or more after the
// planned reload, starts again at 1.
std::chrono::milliseconds CrashReload::crashed(std::string uri, Clock::time_point now) {
  const bool repeat = in_a_row_ > 0 && uri == uri_ && now - reloaded_at_ < kCrashSettleTime;
  in_a_row_ = repeat ? in_a_row_ + 1 : 1;
  uri_ = std::move(uri);
  const std::chrono::milliseconds pause =
      in_a_row_ == 1 ? std::chrono::milliseconds(0) : retry_pause(in_a_row_ - 1);
  // Adding the pause makes the settle time run from the reload, not from the crash.
  reloaded_at_ = now + pause;
  return pause;
}

}  // namespace vask::core
