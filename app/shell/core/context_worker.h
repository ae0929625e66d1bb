// SPDX-License-Identifier: MIT
// Runs one piece of start-up work on a dedicated thread with a chosen stack size.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace vask::core {

inline constexpr std::size_t kContextWorkerStackSize = 8 * 1024 * 1024;
inline constexpr const char* kContextWorkerName = "generated application context builder";

// An operating-system error, shown as "<description> (os error <code>)".
struct OsError {
  int code = 0;
  std::string diagnostic() const;
};

enum class WorkerOutcome { Completed, Failed };

// Starts a thread with the stack size, runs body on it and joins it. An exception leaving body
// makes the worker write its own fatal report (naming the thread) and gives Failed.
std::expected<WorkerOutcome, OsError> run_on_worker_thread(std::string name, std::size_t stack_size,
                                                           const std::function<void()>& body);

}  // namespace vask::core
