// SPDX-License-Identifier: MIT
// The event loop's run-time model: loop modes, events and veto requests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vask::core {

struct LoopMode {
  enum class Kind { Wait, WaitUntil, Poll, Exit };
  Kind kind = Kind::Wait;
  std::chrono::steady_clock::time_point until{};  // WaitUntil only
  int exit_code = 0;                              // Exit only

  static LoopMode exit(int code = 0) { return {Kind::Exit, {}, code}; }
  bool is_exit() const { return kind == Kind::Exit; }
};

// A one-shot slot a listener may post "prevent" into. It is read once, without waiting; an
// empty slot, or one whose listeners have gone, means "not prevented".
class ReplySlot {
 public:
  void post_prevent() {
    if (!read_.load()) prevented_.store(true);
  }
  // Reads the slot and closes it: a prevent posted afterwards has no effect.
  bool read_once() {
    read_.store(true);
    return prevented_.exchange(false);
  }

 private:
  std::atomic<bool> prevented_{false};
  std::atomic<bool> read_{false};
};

struct CloseRequest {
  std::string window_label;
  std::shared_ptr<ReplySlot> reply = std::make_shared<ReplySlot>();
  void prevent() const { reply->post_prevent(); }
};

struct ExitRequest {
  std::optional<int> code;
  std::shared_ptr<ReplySlot> reply = std::make_shared<ReplySlot>();
  void prevent() const { reply->post_prevent(); }
};

enum class Theme { Light, Dark };

struct PhysicalSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct DragDropEvent {
  enum class Kind { Enter, Over, Drop, Leave } kind = Kind::Leave;
  std::vector<std::string> paths;
  PhysicalPosition position;
};

// What happened to a window.
struct WindowEvent {
  enum class Kind {
    CloseRequested,
    Destroyed,
    Resized,
    Moved,
    Focused,
    Unfocused,
    ScaleFactorChanged,
    ThemeChanged,
    DragDrop,
  };
  static WindowEvent of(Kind kind, std::string label) {
    WindowEvent event;
    event.kind = kind;
    event.label = std::move(label);
    return event;
  }

  Kind kind = Kind::Resized;
  std::string label;
  PhysicalSize size;                                  // Resized
  PhysicalPosition position;                          // Moved
  double scale_factor = 1;                            // ScaleFactorChanged
  Theme theme = Theme::Light;                         // ThemeChanged
  DragDropEvent drag;                                 // DragDrop
  std::shared_ptr<const CloseRequest> close_request;  // CloseRequested
};

struct ReadyEvent {};
struct ExitRequestedEvent {
  ExitRequest request;
};
struct ExitEvent {};
struct ReopenEvent {
  bool has_visible_windows = false;
};
struct OpenedEvent {
  std::vector<std::string> urls;
};
struct MenuEvent {
  std::string id;
};

using RunEvent = std::variant<ReadyEvent, WindowEvent, ExitRequestedEvent, ExitEvent, ReopenEvent,
                              OpenedEvent, MenuEvent>;

}  // namespace vask::core
