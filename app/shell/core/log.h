// SPDX-License-Identifier: MIT
// The shell's diagnostic records. They go to an installable sink; the client installs none, so
// nothing of the shell's reaches the terminal.
#pragma once

#include <functional>
#include <string_view>

namespace vask::core {

enum class LogLevel { Trace, Debug, Info, Warn, Error };

using LogSink = std::function<void(LogLevel, std::string_view target, std::string_view message)>;

// Installs the sink (or removes it with an empty function). Not thread-safe against log calls;
// install before the event loop runs.
void set_log_sink(LogSink sink);

void log(LogLevel level, std::string_view target, std::string_view message);

}  // namespace vask::core
