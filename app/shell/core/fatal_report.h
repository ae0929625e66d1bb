// SPDX-License-Identifier: MIT
// The report written to standard error when start-up fails, and the process end that follows.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace vask::core {

inline constexpr int kFatalExitStatus = 101;
// Setting this environment variable to a value other than "0" adds a backtrace to the report.
inline constexpr const char* kBacktraceVariable = "VASK_OPS_BACKTRACE";

// Names the calling thread in fatal reports. The process's first thread is "main".
void set_current_thread_name(std::string name);
std::string current_thread_name();

// The report text: a blank line, a header naming the thread, its OS thread id and the source
// location, the message, and a hint naming the backtrace setting.
std::string format_fatal_report(std::string_view thread_name, long thread_id,
                                const std::source_location& where, std::string_view message);

// Writes the report for the calling thread (with a backtrace when asked for) to stderr.
void write_fatal_report(std::string_view message,
                        const std::source_location& where = std::source_location::current());

// Writes the report and ends the process at once with status 101, without clean-up.
[[noreturn]] void fatal_exit(std::string_view message,
                             const std::source_location& where = std::source_location::current());

}  // namespace vask::core
