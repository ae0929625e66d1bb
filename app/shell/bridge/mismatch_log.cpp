// SPDX-License-Identifier: MIT
#include "shell/bridge/mismatch_log.h"

#include <utility>

namespace vask::bridge {

namespace {

// Formats and rate-limits the lines about wrong invoke keys. MismatchLog::note counts calls per
// web view label under a lock, then writes outside it, so a slow writer does not hold up other
// pages. Lines over the limit are only counted, and the count is reported with the first line
// written after that window ends.
constexpr std::string_view kLead = "Vask: invoke key mismatch, request dropped; ";

void append_escaped(std::string& line, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Reading as unsigned char keeps bytes from 0x80 up positive, so the range test works and c >> 4
  // stays within kHex. A newline becomes \x0a.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      line += '\\';
      line += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      line += "\\x";
      line += kHex[c >> 4];
      line += kHex[c & 0xF];
    } else {
      line += static_cast<char>(c);
    }
  }
}

}  // namespace

std::string key_mismatch_line(std::string_view received, std::string_view expected) {
  std::string line(kLead);
  // An empty expected key would be found in every string, so it is excluded first.
  if (!expected.empty() && received.find(expected) != std::string_view::npos) {
    line += "the received key (" + std::to_string(received.size()) +
            " bytes) contains the expected one and is not shown";
    return line;
  }
  line += "received key \"";
  // The cut comes before escaping, so the limit counts received bytes; 40 of them can take up to
  // 160 characters.
  append_escaped(line, received.substr(0, kShownKeyBytes));
  line += '"';
  if (received.size() > kShownKeyBytes)
    line += "... (" + std::to_string(received.size()) + " bytes)";
  return line;
}

MismatchLog::MismatchLog(std::function<void(std::string_view line)> write, Clock now)
    : write_(std::move(write)), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::chrono::steady_clock::now(); };
}

void MismatchLog::note(std::string_view webview_label, std::string_view received,
                       std::string_view expected) {
  std::size_t dropped_before = 0;
  {
    std::lock_guard guard(lock_);
    const auto now = now_();
    auto it = pages_.find(webview_label);
    if (it == pages_.end()) it = pages_.emplace(std::string(webview_label), Window{now}).first;
    Window& window = it->second;
    if (now - window.start >= std::chrono::seconds(1)) {
      // If 25 mismatches arrive within one window, 10 are written and 15 counted. The next one
      // after the window ends reports 15 and starts a fresh count.
      dropped_before = std::exchange(window.dropped, 0);
      window.start = now;
      window.written = 0;
    }
    if (window.written >= kMismatchLinesPerSecond) {
      ++window.dropped;
      return;
    }
    ++window.written;
  }
  if (dropped_before != 0) {
    write_("Vask: " + std::to_string(dropped_before) +
           " more invoke key mismatch lines of this page were dropped");
  }
  write_(key_mismatch_line(received, expected));
}

}  // namespace vask::bridge
