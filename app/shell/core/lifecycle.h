// SPDX-License-Identifier: MIT
// The close, destroy and exit flows of the event loop, free of any toolkit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/core/app_manager.h"
#include "shell/core/run_events.h"

namespace vask::core {

// Page events carry this prefix ("vask://close-requested", "vask://drag-drop", ...).
inline constexpr std::string_view kPageEventPrefix = "vask://";

class Lifecycle {
 public:
  struct Hooks {
    // The client's run callback; receives every run event.
    std::function<void(const RunEvent&)> run_callback;
  };

  Lifecycle(AppManager& manager, Hooks hooks);

  // Registers the shell's own close handler for a new window.
  void attach_window(const std::string& label);

  // The close flow: every listener gets the request, then the application; the reply is read
  // once. Returns true when the window is to be destroyed now.
  bool request_close(const std::string& label);

  // The destroy flow, once the native window is gone. With the last window gone an exit request
  // is issued and, unless prevented, the mode becomes Exit(0).
  void window_destroyed(const std::string& label);

  // Other window events go to the application.
  void window_event(const WindowEvent& event);

  const LoopMode& mode() const { return mode_; }

  // The loop has stopped or the application terminates: the Exit event and exit_cleanup, once.
  void finish();
  bool finished() const { return finished_; }

 private:
  AppManager& manager_;
  Hooks hooks_;
  LoopMode mode_;
  bool finished_ = false;
};

}  // namespace vask::core
