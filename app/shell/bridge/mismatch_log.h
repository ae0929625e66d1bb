// SPDX-License-Identifier: MIT
// The standard-error lines about requests with a wrong invoke key. A page decides how many such
// requests it sends and how long their keys are, so each line shows a short prefix of what was
// received, never a value that holds the expected key, and each page gets a few lines a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace vask::bridge {

// Bytes of a received key shown before the rest is cut.
inline constexpr std::size_t kShownKeyBytes = 40;
// Lines per page and second; the rest are counted and the count is said with the next line.
inline constexpr std::size_t kMismatchLinesPerSecond = 10;

// The line for one request: the received key with every byte outside printable ASCII escaped
// (so a page cannot write to the terminal), cut to kShownKeyBytes with its length, and left
// out entirely when it contains the expected key.
std::string key_mismatch_line(std::string_view received, std::string_view expected);

class MismatchLog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  MismatchLog(std::function<void(std::string_view line)> write, Clock now = {});

  // One wrong key from the page of this web view.
  void note(std::string_view webview_label, std::string_view received, std::string_view expected);

 private:
  struct Window {
    std::chrono::steady_clock::time_point start;
    std::size_t written = 0;
    std::size_t dropped = 0;
  };

  std::function<void(std::string_view)> write_;
  Clock now_;
  std::mutex lock_;
  std::map<std::string, Window, std::less<>> pages_;
};

}  // namespace vask::bridge
