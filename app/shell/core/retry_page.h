// SPDX-License-Identifier: MIT
// The page of the client's own that stands in for a page it will load again by itself: what
// failed, at which address, and when the next attempt is, in the user's language. Plain HTML
// without script, shown under the failed address so that reloading it tries that address.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vask::core {

enum class RetryReason {
  Unreachable,  // the server or the network could not be reached
  ServerAway,   // a proxy answered 502, 503 or 504
  Crashed,      // the page's web process kept ending
};

struct RetryPageText {
  RetryReason reason = RetryReason::Unreachable;
  std::string_view address;   // the address that failed
  std::string_view detail;    // the engine's error text, or the status line; may be empty
  std::string_view next_try;  // the clock time of the next attempt
};

std::string retry_page_html(const RetryPageText& text);

// "502 Bad Gateway" for the outage statuses, the bare number for any other.
std::string status_line(unsigned http_status);

// The local clock time of `at` as the user's locale writes it (hours, minutes, seconds).
std::string clock_time(std::chrono::system_clock::time_point at);

}  // namespace vask::core
