// SPDX-License-Identifier: MIT
// The shell's worker pool as the local-content handler relies on it.
#include "shell/core/async_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace vask::core {
namespace {

constexpr auto kTimeout = std::chrono::seconds(10);

TEST(AsyncPool, RunsTasksSideBySide) {
  ASSERT_GE(async_pool_size(), 2U);
  // Each task waits for the other: both finish only when two workers run them at once.
  std::promise<void> a_started, b_started;
  auto a_seen = a_started.get_future().share();
  auto b_seen = b_started.get_future().share();
  std::promise<bool> a_done, b_done;
  spawn_async([&] {
    a_started.set_value();
    a_done.set_value(b_seen.wait_for(kTimeout) == std::future_status::ready);
  });
  spawn_async([&] {
    b_started.set_value();
    b_done.set_value(a_seen.wait_for(kTimeout) == std::future_status::ready);
  });
  auto a = a_done.get_future();
  auto b = b_done.get_future();
  ASSERT_EQ(a.wait_for(2 * kTimeout), std::future_status::ready);
  ASSERT_EQ(b.wait_for(2 * kTimeout), std::future_status::ready);
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
}

TEST(AsyncPool, FailingTaskLeavesTheWorkersServing) {
  const std::size_t size = async_pool_size();
  for (std::size_t i = 0; i < 2 * size; ++i) spawn_async([] { throw std::runtime_error("x"); });
  std::promise<std::thread::id> ran;
  spawn_async([&] { ran.set_value(std::this_thread::get_id()); });
  auto id = ran.get_future();
  ASSERT_EQ(id.wait_for(kTimeout), std::future_status::ready);
  EXPECT_NE(id.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace vask::core
