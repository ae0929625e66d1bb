// SPDX-License-Identifier: MIT
// Per-window full-screen bookkeeping: what to restore when the window leaves full screen.
#pragma once

namespace vask::core {

class FullscreenTracker {
 public:
  enum class State { None, Native, Exclusive };

  // The window state as the window system reports it; returns what changed.
  struct Change {
    bool entered = false;
    bool left = false;
    bool restore_maximized = false;  // leaving: the window was maximised before and is not now
  };

  Change update(bool fullscreen, bool maximized) {
    Change change;
    if (fullscreen && state_ == State::None) {
      was_maximized_ = last_maximized_;
      state_ = State::Native;
      change.entered = true;
    } else if (!fullscreen && state_ != State::None) {
      leaving_ = true;
      state_ = State::None;
      change.left = true;
      change.restore_maximized = was_maximized_ && !maximized;
      leaving_ = false;
    }
    if (!fullscreen) last_maximized_ = maximized;
    return change;
  }

  State state() const { return state_; }
  bool was_maximized() const { return was_maximized_; }
  bool leaving() const { return leaving_; }

 private:
  State state_ = State::None;
  bool was_maximized_ = false;
  bool last_maximized_ = false;
  bool leaving_ = false;
};

// Reports a theme change only when the effective theme really changes.
template <typename Theme>
class ThemeTracker {
 public:
  explicit ThemeTracker(Theme initial) : current_(initial) {}
  bool update(Theme effective) {
    if (effective == current_) return false;
    current_ = effective;
    return true;
  }
  Theme current() const { return current_; }

 private:
  Theme current_;
};

}  // namespace vask::core
