// SPDX-License-Identifier: MIT
#include "shell/core/process_memory_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace vask::core {

namespace {

// The watch runs four times a second beside an idle window: plain reads, no streams.
std::string read_small_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> found;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string text = read_small_file(tasks + "/" + entry->d_name + "/children");
    const char* p = text.c_str();
    for (char* end = nullptr;; p = end) {
      const long child = std::strtol(p, &end, 10);
      if (end == p) break;
      found.push_back(static_cast<pid_t>(child));
    }
  }
  closedir(dir);
  return found;
}

struct Watched {
  pid_t pid;
  std::string name;
  const MemoryLimit* rule;
};

std::vector<Watched> watched_processes(pid_t root, const std::vector<MemoryLimit>& limits) {
  std::vector<Watched> watched;
  for (pid_t pid : descendant_processes(root)) {
    auto name = process_name(pid);
    if (!name) continue;
    for (const auto& limit : limits)
      if (name->starts_with(limit.name_prefix)) watched.push_back({pid, *name, &limit});
  }
  return watched;
}

// Nothing when the process is within its limit (or gone).
std::optional<EndedProcess> end_if_over_limit(const Watched& process) {
  auto resident = resident_bytes(process.pid);
  if (!resident || *resident <= process.rule->limit) return std::nullopt;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, process.pid, 0));
  if (pidfd < 0) return std::nullopt;
  // Read again with the pidfd open: the id names the process the pidfd holds, not one that got
  // the id after the watched one ended.
  std::optional<EndedProcess> ended;
  resident = resident_bytes(process.pid);
  if (process_name(process.pid) == process.name && resident && *resident > process.rule->limit &&
      syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0)
    ended = EndedProcess{process.pid, process.rule->label, *resident, process.rule->limit};
  close(pidfd);
  return ended;
}

// The tree is read again this often (and whenever a watched process is gone); in between only
// the watched processes' figures are read.
constexpr int kPassesPerTreeScan = 8;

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
  std::string name = read_small_file("/proc/" + std::to_string(pid) + "/comm");
  if (name.empty()) return std::nullopt;
  if (name.back() == '\n') name.pop_back();
  return name;
}

std::optional<std::uint64_t> resident_bytes(pid_t pid) {
  const std::string text = read_small_file("/proc/" + std::to_string(pid) + "/statm");
  const char* p = text.c_str();
  char* end = nullptr;
  std::strtoull(p, &end, 10);  // the size; the resident pages follow
  if (end == p) return std::nullopt;
  p = end;
  const auto pages = std::strtoull(p, &end, 10);
  if (end == p) return std::nullopt;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::vector<EndedProcess> end_processes_over_limit(pid_t root,
                                                   const std::vector<MemoryLimit>& limits) {
  std::vector<EndedProcess> ended;
  for (const auto& process : watched_processes(root, limits))
    if (auto one = end_if_over_limit(process)) ended.push_back(*one);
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
  pthread_setname_np(pthread_self(), "vask-memwatch");
  std::vector<Watched> watched;
  int passes = kPassesPerTreeScan;
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
    lock.unlock();
    if (watched.empty() || ++passes >= kPassesPerTreeScan) {
      watched = watched_processes(root_, limits_);
      passes = 0;
    }
    bool gone = false;
    for (const auto& process : watched) {
      if (auto ended = end_if_over_limit(process)) {
        gone = true;
        if (on_ended_) on_ended_(*ended);
      } else if (!resident_bytes(process.pid)) {
        gone = true;
      }
    }
    if (gone) watched.clear();
    lock.lock();
  }
}

}  // namespace vask::core
