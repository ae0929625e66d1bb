// SPDX-License-Identifier: MIT
#include "shell/core/async_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vask::core {
namespace {

class AsyncPool {
 public:
  explicit AsyncPool(std::size_t size) {
    workers_.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
      try {
        workers_.emplace_back([this] { run(); });
      } catch (...) {
        // Fewer workers still serve; with none the caller learns that the pool cannot start.
        if (workers_.empty()) throw;
        break;
      }
    }
  }

  void push(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

  std::size_t size() const { return workers_.size(); }

 private:
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        task();
      } catch (...) {
        // Nothing is logged; the task's own responder contract covers the answer.
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
};

AsyncPool& pool() {
  // Never destroyed: the workers live until the process ends, so exit never waits on them
  // and no joinable thread is destroyed.
  static AsyncPool* const instance = [] {
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    return new AsyncPool(std::clamp<std::size_t>(cores, 2, 4));
  }();
  return *instance;
}

}  // namespace

void spawn_async(std::function<void()> task) {
  if (task) pool().push(std::move(task));
}

std::size_t async_pool_size() { return pool().size(); }

}  // namespace vask::core
