// SPDX-License-Identifier: MIT
// Hops to the main loop: when a task runs, when it is dropped, and that its closure is freed
// either way.
#include "shell/glib/main_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "shell/core/main_thread.h"

namespace vask::glib {
namespace {

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { core::record_main_thread(); }
  void TearDown() override { drain(); }

  // Runs the default context until done holds or ten seconds pass.
  static bool iterate_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::yield();
    }
    return done();
  }
  static void drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Held by the closures under test: its use count says whether a closure still exists.
  std::shared_ptr<int> probe_ = std::make_shared<int>(0);
};

TEST_F(MainLoopTest, InvokeRunsAtOnceOnTheMainThreadAndInTheLoopFromAnother) {
  int runs = 0;
  invoke_on_main([&runs, probe = probe_] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(probe_.use_count(), 1);

  std::thread::id ran_on;
  std::thread([&] {
    invoke_on_main([&ran_on, probe = probe_] { ran_on = std::this_thread::get_id(); });
  }).join();
  EXPECT_EQ(ran_on, std::thread::id());  // queued, not run on the worker
  ASSERT_TRUE(iterate_until([&] { return ran_on != std::thread::id(); }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(iterate_until([&] { return probe_.use_count() == 1; }));
}

TEST_F(MainLoopTest, PostRunsOnALaterPassNeverInsideTheCaller) {
  bool ran = false;
  post_to_main([&ran] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(iterate_until([&] { return ran; }));
}

TEST_F(MainLoopTest, TaskOfAnEndedLifetimeIsDroppedAndFreed) {
  Lifetime lifetime;
  bool ran = false;
  post_to_main(lifetime.token(), [&ran, probe = probe_] { ran = true; });
  std::thread([&] {
    invoke_on_main(lifetime.token(), [&ran, probe = probe_] { ran = true; });
  }).join();
  lifetime.end();
  EXPECT_TRUE(iterate_until([&] { return probe_.use_count() == 1; }));
  drain();
  EXPECT_FALSE(ran);

  // A live token lets the task run.
  Lifetime live;
  invoke_on_main(live.token(), [&ran] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(MainLoopTest, RemovedSourceFreesItsClosureUnrun) {
  bool ran = false;
  guint source = post_to_main([&ran, probe = probe_] { ran = true; });
  EXPECT_EQ(probe_.use_count(), 2);
  g_source_remove(source);
  EXPECT_EQ(probe_.use_count(), 1);
  drain();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vask::glib
