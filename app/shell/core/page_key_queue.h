// SPDX-License-Identifier: MIT
// The keys a page was given and has not answered yet, so the shell can run its own shortcuts
// among them when the page stops answering, and not run them again when the page answers late.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <utility>

namespace vask::core {

// What tells one key event from another: the window system's time stamp, the key, its
// modifiers and whether it is a press.
struct KeyStroke {
  std::uint32_t time = 0;
  std::uint32_t keyval = 0;
  std::uint16_t keycode = 0;
  std::uint32_t state = 0;
  bool press = true;
  bool operator==(const KeyStroke&) const = default;
};

// What the queue knows of a key that arrives at the window.
enum class KeyAnswer {
  Unknown,    // not a key the page was given
  Unhandled,  // the page did not consume it: the shell handles it now
  ActedOn,    // the shell ran it already while the page did not answer: not again
};

// The engine answers keys in the order it was given them. A key it hands back is one the page
// did not consume; by then every key given before it has been answered (consumed or handed
// back), so handing one back settles all older ones. Payload is what the shell needs to run a
// key itself (the event).
template <typename Payload>
class PageKeyQueue {
 public:
  // Keys are answered within moments while the page runs; more than this many unanswered ones
  // are the oldest of a page that consumed them without a later key coming back.
  static constexpr std::size_t kLimit = 256;
  // A page that consumes a key answers nothing the shell can see, so a consumed key stays here
  // until a later one comes back. The engine notices an unanswered key within a few seconds of
  // the last key sent, so a key older than this when the notice comes was answered long ago.
  static constexpr std::chrono::seconds kAnsweredAfter{10};
  using Clock = std::chrono::steady_clock;

  using Answer = KeyAnswer;

  void sent(KeyStroke stroke, Payload payload, Clock::time_point now) {
    if (pending_.size() == kLimit) pending_.pop_front();
    pending_.push_back(Entry{stroke, std::move(payload), now, false});
  }

  // A key the engine handed back: settles it and every key given before it.
  Answer handed_back(const KeyStroke& stroke) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (!(it->stroke == stroke)) continue;
      const bool acted = it->acted;
      pending_.erase(pending_.begin(), std::next(it));
      return acted ? Answer::ActedOn : Answer::Unhandled;
    }
    return Answer::Unknown;
  }

  // A key recorded as given that the page never got (the view let it pass on): out of the
  // queue, the keys before it still owe their answers.
  void withdraw(const KeyStroke& stroke) {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
      if (it->stroke == stroke) {
        pending_.erase(std::next(it).base());
        return;
      }
  }

  // The page stopped answering: offers each recent unanswered press the shell has not run yet,
  // oldest first, to `run`, which answers whether the shell ran it as its own shortcut (and
  // must not change this queue). A key it ran stays unanswered, since the page still gets it,
  // but is never offered again.
  template <typename Run>
  void run_unanswered_presses(Clock::time_point now, Run&& run) {
    for (Entry& entry : pending_)
      if (entry.stroke.press && !entry.acted && now - entry.sent_at <= kAnsweredAfter)
        entry.acted = run(entry.payload);
  }

  // The page's process is gone, and with it every answer still owed.
  void clear() { pending_.clear(); }
  std::size_t size() const { return pending_.size(); }

 private:
  struct Entry {
    KeyStroke stroke;
    Payload payload;
    Clock::time_point sent_at;
    bool acted;
  };
  std::deque<Entry> pending_;
};

}  // namespace vask::core
