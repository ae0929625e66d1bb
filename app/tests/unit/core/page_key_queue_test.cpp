// SPDX-License-Identifier: MIT
#include "shell/core/page_key_queue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace vask::core {
namespace {

// Keys are sent to a PageKeyQueue with a text standing for the event, then handed back, withdrawn
// or offered to a callback while the page stalls. Keys are settled in the order they were sent, so
// one handed back settles the older ones as well. A shortcut that ran during a stall stays queued,
// marked as run, so that its return is not taken for a new chance to run it. The helpers vary only
// time, key value and direction.
KeyStroke press(std::uint32_t time, std::uint32_t keyval = 'a') {
  return {time, keyval, 38, 0, true};
}
KeyStroke release(std::uint32_t time, std::uint32_t keyval = 'a') {
  return {time, keyval, 38, 0, false};
}

using Queue = PageKeyQueue<std::string>;
// Time is passed in by the caller, so the tests age a key by adding seconds to this point instead
// of sleeping.
const Queue::Clock::time_point t0{};

// Returns every key the queue offered, in order, whether or not it was run. The callback's true,
// given for keys listed in shortcuts, tells the queue that the shortcut ran.
std::vector<std::string> run_all(Queue& queue, const std::vector<std::string>& shortcuts,
                                 Queue::Clock::time_point now = t0) {
  std::vector<std::string> offered;
  queue.run_unanswered_presses(now, [&](const std::string& key) {
    offered.push_back(key);
    return std::find(shortcuts.begin(), shortcuts.end(), key) != shortcuts.end();
  });
  return offered;
}

TEST(PageKeyQueue, AKeyHandedBackSettlesItAndEveryOlderKey) {
  Queue queue;
  queue.sent(press(1), "ctrl+a", t0);  // consumed by the page: never comes back
  queue.sent(release(2), "ctrl+a up", t0);
  queue.sent(press(3), "ctrl+w", t0);
  // The release with time 2 settles itself and the press before it, which leaves only ctrl+w.
  EXPECT_EQ(queue.handed_back(release(2)), Queue::Answer::Unhandled);
  EXPECT_EQ(queue.size(), 1u);
  // Settled keys are never offered when the page stalls later.
  EXPECT_EQ(run_all(queue, {"ctrl+a", "ctrl+w"}), (std::vector<std::string>{"ctrl+w"}));
  EXPECT_EQ(queue.handed_back(press(1)), Queue::Answer::Unknown);
  EXPECT_EQ(queue.handed_back(press(9)), Queue::Answer::Unknown);
}

TEST(PageKeyQueue, AShortcutRunWhileThePageStalledDoesNotRunAgainWhenHandedBack) {
  Queue queue;
  queue.sent(press(1, 'b'), "b", t0);
  queue.sent(press(2, 'w'), "ctrl+w", t0);
  queue.sent(release(3, 'w'), "ctrl+w up", t0);
  queue.sent(press(4, 'x'), "x", t0);
  // Only presses, oldest first; releases are not offered.
  EXPECT_EQ(run_all(queue, {"ctrl+w"}), (std::vector<std::string>{"b", "ctrl+w", "x"}));
  // A second notice offers only what was not run.
  EXPECT_EQ(run_all(queue, {"ctrl+w"}), (std::vector<std::string>{"b", "x"}));
  EXPECT_EQ(queue.handed_back(press(1, 'b')), Queue::Answer::Unhandled);
  EXPECT_EQ(queue.handed_back(press(2, 'w')), Queue::Answer::ActedOn);
  // This also settles the release of ctrl+w sent before it, so the queue ends up empty.
  EXPECT_EQ(queue.handed_back(press(4, 'x')), Queue::Answer::Unhandled);
  EXPECT_EQ(queue.size(), 0u);
}

TEST(PageKeyQueue, AWithdrawnKeyLeavesTheKeysBeforeItWaiting) {
  Queue queue;
  queue.sent(press(1, 'b'), "b", t0);
  queue.sent(press(2, 'w'), "ctrl+w", t0);  // the page never got it
  queue.sent(press(3, 'x'), "x", t0);
  // Unlike a key handed back, a withdrawn key says nothing about older ones: b must stay in the
  // queue.
  queue.withdraw(press(2, 'w'));
  queue.withdraw(press(9, 'w'));  // not in the queue: nothing changes
  EXPECT_EQ(queue.size(), 2u);
  EXPECT_EQ(run_all(queue, {}), (std::vector<std::string>{"b", "x"}));
  EXPECT_EQ(queue.handed_back(press(2, 'w')), Queue::Answer::Unknown);
  EXPECT_EQ(queue.handed_back(press(1, 'b')), Queue::Answer::Unhandled);
}

TEST(PageKeyQueue, OnlyRecentKeysAreOfferedWhenThePageStalls) {
  // A key older than the engine's notice can be was answered: consumed by the page.
  Queue queue;
  queue.sent(press(1, 'w'), "ctrl+w consumed", t0);
  queue.sent(press(2, 'q'), "ctrl+q", t0 + std::chrono::seconds(9));
  // At this moment the first key is 12 seconds old and the second 3, so the age limit lies between
  // the two.
  EXPECT_EQ(run_all(queue, {"ctrl+w consumed", "ctrl+q"}, t0 + std::chrono::seconds(12)),
            (std::vector<std::string>{"ctrl+q"}));
  // Being too old to be offered does not remove a key: it is still queued and, as it never ran,
  // comes back as Unhandled.
  EXPECT_EQ(queue.handed_back(press(1, 'w')), Queue::Answer::Unhandled);
  EXPECT_EQ(queue.handed_back(press(2, 'q')), Queue::Answer::ActedOn);
}

TEST(PageKeyQueue, StrokesDifferingInAnyFieldAreDifferentKeys) {
  Queue queue;
  const KeyStroke base{7, 'q', 24, 4, true};
  queue.sent(base, "ctrl+q", t0);
  // Each variant changes exactly one field of base.
  for (KeyStroke other : {KeyStroke{8, 'q', 24, 4, true}, KeyStroke{7, 'w', 24, 4, true},
                          KeyStroke{7, 'q', 25, 4, true}, KeyStroke{7, 'q', 24, 0, true},
                          KeyStroke{7, 'q', 24, 4, false}})
    EXPECT_EQ(queue.handed_back(other), Queue::Answer::Unknown);
  // The unknown strokes above must not have settled anything, so base is still waiting.
  EXPECT_EQ(queue.handed_back(base), Queue::Answer::Unhandled);
}

TEST(PageKeyQueue, KeepsTheNewestKeysAndForgetsAllOnClear) {
  Queue queue;
  // Ten more keys than the limit are sent, so those with times 0 to 9 are dropped and 10 is the
  // oldest one left.
  for (std::uint32_t t = 0; t < Queue::kLimit + 10; ++t)
    queue.sent(press(t), std::to_string(t), t0);
  EXPECT_EQ(queue.size(), Queue::kLimit);
  EXPECT_EQ(queue.handed_back(press(5)), Queue::Answer::Unknown);  // dropped as the oldest
  EXPECT_EQ(queue.handed_back(press(10)), Queue::Answer::Unhandled);
  queue.clear();
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(run_all(queue, {}), std::vector<std::string>{});
}

}  // namespace
}  // namespace vask::core
