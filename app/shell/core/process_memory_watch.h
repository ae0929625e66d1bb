// SPDX-License-Identifier: MIT
// Ends a process below this one that passes its memory limit. The engine's own limit is checked
// on the web process's main thread, so a page that allocates in one long synchronous loop never
// meets it; this watch runs on a thread of its own in the client and reads the kernel's figures.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vask::core {

// Every process below root (children, their children, ...), found through /proc.
std::vector<pid_t> descendant_processes(pid_t root);
// The kernel's name of a process (/proc/<pid>/comm, at most 15 bytes), nothing once it is gone.
std::optional<std::string> process_name(pid_t pid);
// Resident memory of a process in bytes, nothing once it is gone.
std::optional<std::uint64_t> resident_bytes(pid_t pid);

struct MemoryLimit {
  std::string name_prefix;  // processes whose kernel name starts so
  std::uint64_t limit = 0;  // resident bytes
  std::string label;        // what the process is, for the report
};

struct EndedProcess {
  pid_t pid = 0;
  std::string label;
  std::uint64_t resident = 0;
  std::uint64_t limit = 0;
};

// One look at the processes below root: each one over its limit is sent SIGKILL (through a pidfd,
// so a process id used again by then is not hit). Returns the processes ended.
std::vector<EndedProcess> end_processes_over_limit(pid_t root,
                                                   const std::vector<MemoryLimit>& limits);

// Looks every interval on a thread of its own until destroyed; on_ended runs on that thread.
class ProcessMemoryWatch {
 public:
  ProcessMemoryWatch(pid_t root, std::vector<MemoryLimit> limits,
                     std::chrono::milliseconds interval,
                     std::function<void(const EndedProcess&)> on_ended);
  ~ProcessMemoryWatch();
  ProcessMemoryWatch(const ProcessMemoryWatch&) = delete;
  ProcessMemoryWatch& operator=(const ProcessMemoryWatch&) = delete;

 private:
  void run();

  pid_t root_;
  std::vector<MemoryLimit> limits_;
  std::chrono::milliseconds interval_;
  std::function<void(const EndedProcess&)> on_ended_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vask::core
