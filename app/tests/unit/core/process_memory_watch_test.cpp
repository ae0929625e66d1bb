// SPDX-License-Identifier: MIT
// The watch ends a process below this one once it passes its limit, and only that one.
#include "shell/core/process_memory_watch.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <vector>

namespace vask::core {
namespace {

// A child named `name` that touches `bytes` of memory, tells the parent, then waits to be ended.
pid_t start_child(const char* name, std::size_t bytes) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    prctl(PR_SET_NAME, name);
    // Written through volatile: the compiler would drop a block nobody reads.
    auto* block = static_cast<volatile char*>(malloc(bytes));
    for (std::size_t i = 0; block != nullptr && i < bytes; i += 4096) block[i] = 1;
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(3);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  if (read(ready[0], &byte, 1) != 1) return -1;
  close(ready[0]);
  return pid;
}

// The signal that ended the child: SIGTERM when end is set (sent here), otherwise whatever ended
// it within 10 s; 0 when nothing did (the child is ended then, so no test hangs).
int reap(pid_t pid, bool end) {
  if (end) kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return 0;
}

constexpr std::uint64_t kMiBytes = 1 << 20;

// Limits well above a small test process, sanitiser's shadow memory included.
TEST(EndProcessesOverLimit, EndsTheOneOverItsLimitAndLeavesTheOthers) {
  const pid_t big = start_child("WebKitWebProces", 256 * kMiBytes);
  const pid_t small = start_child("WebKitWebProces", 1 * kMiBytes);
  const pid_t other = start_child("SomethingElse", 256 * kMiBytes);
  ASSERT_GT(big, 0);
  ASSERT_GT(small, 0);
  ASSERT_GT(other, 0);
  const auto below = descendant_processes(getpid());
  for (pid_t pid : {big, small, other})
    EXPECT_NE(std::find(below.begin(), below.end(), pid), below.end()) << pid;
  EXPECT_GE(resident_bytes(big).value_or(0), 256 * kMiBytes);
  EXPECT_EQ(process_name(big), "WebKitWebProces");

  const auto ended =
      end_processes_over_limit(getpid(), {{"WebKitWebProces", 192 * kMiBytes, "web process"}});
  EXPECT_EQ(ended.size(), 1u);
  if (!ended.empty()) {
    EXPECT_EQ(ended[0].pid, big);
    EXPECT_EQ(ended[0].label, "web process");
    EXPECT_GE(ended[0].resident, 256 * kMiBytes);
  }
  EXPECT_EQ(reap(big, false), SIGKILL);
  EXPECT_EQ(reap(small, true), SIGTERM);
  EXPECT_EQ(reap(other, true), SIGTERM);
  EXPECT_FALSE(process_name(big).has_value());
}

TEST(ProcessMemoryWatch, EndsAGrowingProcessOnItsOwnThread) {
  const pid_t big = start_child("WebKitNetworkPr", 256 * kMiBytes);
  ASSERT_GT(big, 0);
  std::atomic<int> reported{0};
  {
    ProcessMemoryWatch watch(getpid(), {{"WebKitNetworkPr", 192 * kMiBytes, "network process"}},
                             std::chrono::milliseconds(10), [&](const EndedProcess& ended) {
                               if (ended.pid == big) ++reported;
                             });
    EXPECT_EQ(reap(big, false), SIGKILL);
  }
  EXPECT_EQ(reported.load(), 1);
}

}  // namespace
}  // namespace vask::core
