// SPDX-License-Identifier: MIT
#include "shell/core/log.h"

namespace vask::core {
namespace {
// Keeps one process-wide sink in a function-local static, built on first use; records are dropped
// while it is empty.
LogSink& sink() {
  static LogSink instance;
  return instance;
}
}  // namespace

void set_log_sink(LogSink s) { sink() = std::move(s); }

void log(LogLevel level, std::string_view target, std::string_view message) {
  if (const auto& s = sink()) s(level, target, message);
}

}  // namespace vask::core
