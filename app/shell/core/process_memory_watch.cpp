// SPDX-License-Identifier: MIT
#include "shell/core/process_memory_watch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace vask::core {

namespace {

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> found;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end;
       it.increment(error)) {
    std::ifstream children(it->path() / "children");
    for (pid_t child = 0; children >> child;) found.push_back(child);
  }
  return found;
}

}  // namespace

std::vector<pid_t> descendant_processes(pid_t root) {
  std::vector<pid_t> found = children_of(root);
  for (std::size_t i = 0; i < found.size(); ++i) {
    auto more = children_of(found[i]);
    found.insert(found.end(), more.begin(), more.end());
  }
  return found;
}

std::optional<std::string> process_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(comm, name)) return std::nullopt;
  return name;
}

std::optional<std::uint64_t> resident_bytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  std::uint64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return std::nullopt;
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::vector<EndedProcess> end_processes_over_limit(pid_t root,
                                                   const std::vector<MemoryLimit>& limits) {
  std::vector<EndedProcess> ended;
  for (pid_t pid : descendant_processes(root)) {
    auto name = process_name(pid);
    if (!name) continue;
    const MemoryLimit* rule = nullptr;
    for (const auto& limit : limits)
      if (name->starts_with(limit.name_prefix)) rule = &limit;
    if (rule == nullptr) continue;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) continue;
    // Read again through the open pidfd's process: the id now names the one the pidfd holds.
    auto held_name = process_name(pid);
    auto resident = resident_bytes(pid);
    if (held_name == name && resident && *resident > rule->limit &&
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0)
      ended.push_back({pid, rule->label, *resident, rule->limit});
    close(pidfd);
  }
  return ended;
}

ProcessMemoryWatch::ProcessMemoryWatch(pid_t root, std::vector<MemoryLimit> limits,
                                       std::chrono::milliseconds interval,
                                       std::function<void(const EndedProcess&)> on_ended)
    : root_(root),
      limits_(std::move(limits)),
      interval_(interval),
      on_ended_(std::move(on_ended)),
      thread_([this] { run(); }) {}

ProcessMemoryWatch::~ProcessMemoryWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ProcessMemoryWatch::run() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
    lock.unlock();
    for (const auto& process : end_processes_over_limit(root_, limits_))
      if (on_ended_) on_ended_(process);
    lock.lock();
  }
}

}  // namespace vask::core
