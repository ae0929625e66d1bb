// SPDX-License-Identifier: MIT
#include "shell/core/context_worker.h"

#include <pthread.h>

#include <cstring>
#include <exception>

#include "shell/core/fatal_report.h"

namespace vask::core {
namespace {

// Lives on the stack of run_on_worker_thread, which joins before it returns, so the worker's
// pointers stay valid. The outcome starts as Failed and changes only when body returns normally.
struct WorkerStart {
  std::string name;
  const std::function<void()>* body;
  WorkerOutcome outcome = WorkerOutcome::Failed;
};

void* worker_main(void* arg) {
  auto* start = static_cast<WorkerStart*>(arg);
  // Set before body runs so that a fatal report can carry the full name. The kernel's copy is cut:
  // "generated application context builder" becomes "generated appli".
  set_current_thread_name(start->name);
  // The kernel keeps at most 15 bytes of a thread's name.
  ::pthread_setname_np(::pthread_self(), start->name.substr(0, 15).c_str());
  try {
    (*start->body)();
    start->outcome = WorkerOutcome::Completed;
  } catch (const std::exception& e) {
    write_fatal_report(e.what());
  } catch (...) {
    write_fatal_report("unknown failure");
  }
  return nullptr;
}

}  // namespace

std::string OsError::diagnostic() const {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::expected<WorkerOutcome, OsError> run_on_worker_thread(std::string name, std::size_t stack_size,
                                                           const std::function<void()>& body) {
  pthread_attr_t attr;
  if (int rc = ::pthread_attr_init(&attr); rc != 0) return std::unexpected(OsError{rc});
  // The pthread calls return their error code instead of setting errno. If the size is refused, no
  // thread is created, but the attributes are still destroyed.
  int rc = ::pthread_attr_setstacksize(&attr, stack_size);
  WorkerStart start{std::move(name), &body};
  pthread_t thread{};
  if (rc == 0) rc = ::pthread_create(&thread, &attr, worker_main, &start);
  ::pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(OsError{rc});
  ::pthread_join(thread, nullptr);
  return start.outcome;
}

}  // namespace vask::core
