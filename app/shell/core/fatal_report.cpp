// SPDX-License-Identifier: MIT
#include "shell/core/fatal_report.h"

#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vask::core {
namespace {

// Each thread has its own copy, empty until that thread sets it.
thread_local std::string t_thread_name;

long os_thread_id() { return static_cast<long>(::syscall(SYS_gettid)); }

// Unset, empty and exactly "0" mean no; other values, even "00", mean yes.
bool backtrace_requested() {
  const char* value = std::getenv(kBacktraceVariable);
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

// write may accept only part of the text, so the rest is sent again. A failed write ends the
// attempt quietly.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void set_current_thread_name(std::string name) { t_thread_name = std::move(name); }

std::string current_thread_name() {
  if (!t_thread_name.empty()) return t_thread_name;
  // On Linux the main thread's id equals the process id, which identifies it even when no name was
  // set.
  return os_thread_id() == static_cast<long>(::getpid()) ? "main" : "<unnamed>";
}

std::string format_fatal_report(std::string_view thread_name, long thread_id,
                                const std::source_location& where, std::string_view message) {
  std::string out = "\nfatal error in thread '";
  out += thread_name;
  out += "' (os id " + std::to_string(thread_id) + ") at ";
  out += where.file_name();
  out += ":" + std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n";
  out += message;
  out += "\nhint: set ";
  out += kBacktraceVariable;
  out += "=1 to include a backtrace in this report\n";
  return out;
}

void write_fatal_report(std::string_view message, const std::source_location& where) {
  // The message goes out before the backtrace is collected, so it is not lost if unwinding a
  // damaged stack fails.
  write_all(STDERR_FILENO,
            format_fatal_report(current_thread_name(), os_thread_id(), where, message));
  if (backtrace_requested()) {
    // Deeper stacks are cut at 128 frames. The symbols go straight to the descriptor, without
    // allocating memory.
    void* frames[128];
    int count = ::backtrace(frames, 128);
    write_all(STDERR_FILENO, "backtrace:\n");
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
  }
}

void fatal_exit(std::string_view message, const std::source_location& where) {
  write_fatal_report(message, where);
  // Ends the process without running destructors or atexit handlers, which could hang or fail in a
  // broken state.
  std::_Exit(kFatalExitStatus);
}

}  // namespace vask::core
