// SPDX-License-Identifier: MIT
#include "shell/core/lifecycle.h"

#include <nlohmann/json.hpp>

namespace vask::core {
namespace {

// Passes window and loop events to the application's callback and to pages, and settles whether a
// window or the loop may end. Close and exit share one scheme: the handlers run first, then the
// reply slot is read once, and an empty slot lets the close or exit go ahead. Order matters in the
// teardown: pages are told before their records are forgotten, and finish sends ExitEvent before
// the manager cleans up.
std::string page_event(std::string_view name) {
  return std::string(kPageEventPrefix) + std::string(name);
}

using Json = nlohmann::ordered_json;  // keys in the order written

// Invalid UTF-8 (a file name in another encoding) becomes U+FFFD rather than failing the event.
std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json position_json(PhysicalPosition position) { return {{"x", position.x}, {"y", position.y}}; }

}  // namespace

Lifecycle::Lifecycle(AppManager& manager, Hooks hooks)
    : manager_(manager), hooks_(std::move(hooks)) {}

void Lifecycle::emit_to_window_pages(const std::string& window_label, std::string_view event,
                                     std::string_view payload) {
  if (!hooks_.emit_page_event) return;
  for (const auto& label : manager_.webviews_of(window_label))
    hooks_.emit_page_event(label, event, payload);
}

void Lifecycle::attach_window(const std::string& label) {
  WindowRecord* record = manager_.window(label);
  if (!record) return;
  // The shell's window handler: a page that listens for the close request decides itself.
  record->close_listeners.push_back([this, label](const CloseRequest& request) {
    const std::string event = page_event("close-requested");
    // One listening page is enough to keep the window open, even if its other pages do not listen.
    // The prevent is posted before the event goes out, so it does not depend on how the page
    // reacts.
    for (const auto& view : manager_.webviews_of(label)) {
      WebviewRecord* page = manager_.webview(view);
      if (page && page->page_listeners.contains(event)) request.prevent();
    }
    emit_to_window_pages(label, event, "null");
  });
}

bool Lifecycle::request_close(const std::string& label) {
  WindowRecord* record = manager_.window(label);
  if (!record) return false;
  // Shared, so the listeners and the application's event post into the same reply slot, and a
  // callback that keeps the event keeps the request alive.
  auto request = std::make_shared<CloseRequest>();
  request->window_label = label;
  // Listeners may go away while they run; iterate over a copy.
  auto listeners = record->close_listeners;
  for (const auto& listener : listeners) listener(*request);
  if (hooks_.run_callback) {
    auto event = WindowEvent::of(WindowEvent::Kind::CloseRequested, label);
    event.close_request = request;
    hooks_.run_callback(event);
  }
  // A true read means prevented, hence the negation. Reading also closes the slot, so a later
  // prevent has no effect.
  return !request->reply->read_once();
}

void Lifecycle::window_destroyed(const std::string& label) {
  if (!manager_.window(label)) return;
  // Must run before forget_webviews_of, because the pages to tell are looked up through the
  // manager.
  emit_to_window_pages(label, page_event("destroyed"), "null");
  manager_.forget_webviews_of(label);
  if (hooks_.run_callback)
    hooks_.run_callback(WindowEvent::of(WindowEvent::Kind::Destroyed, label));
  if (!manager_.remove_window(label)) return;
  ExitRequestedEvent exit{ExitRequest{}};
  if (hooks_.run_callback) hooks_.run_callback(exit);
  // The callback gets a RunEvent holding a copy of exit, but the copy shares the reply slot, so a
  // prevent posted there is seen here. No code was set, so the mode becomes exit(0).
  if (!exit.request.reply->read_once()) mode_ = LoopMode::exit(exit.request.code.value_or(0));
}

void Lifecycle::window_event(const WindowEvent& event) {
  if (hooks_.run_callback) hooks_.run_callback(event);
  std::string name;
  // Focus, blur and drag-leave do not assign it, so their pages receive the text null.
  Json payload;  // null
  switch (event.kind) {
    case WindowEvent::Kind::Resized:
      name = "resize";
      payload = {{"width", event.size.width}, {"height", event.size.height}};
      break;
    case WindowEvent::Kind::Moved:
      name = "move";
      payload = position_json(event.position);
      break;
    case WindowEvent::Kind::Focused:
      name = "focus";
      break;
    case WindowEvent::Kind::Unfocused:
      name = "blur";
      break;
    case WindowEvent::Kind::ScaleFactorChanged:
      name = "scale-change";
      payload = {{"scaleFactor", event.scale_factor}};
      break;
    case WindowEvent::Kind::ThemeChanged:
      name = "theme-changed";
      payload = event.theme == Theme::Dark ? "dark" : "light";
      break;
    case WindowEvent::Kind::DragDrop: {
      const auto& drag = event.drag;
      switch (drag.kind) {
        case DragDropEvent::Kind::Enter:
          name = "drag-enter";
          payload = {{"paths", drag.paths}, {"position", position_json(drag.position)}};
          break;
        case DragDropEvent::Kind::Over:
          name = "drag-over";
          payload = {{"position", position_json(drag.position)}};
          break;
        case DragDropEvent::Kind::Drop:
          name = "drag-drop";
          payload = {{"paths", drag.paths}, {"position", position_json(drag.position)}};
          break;
        case DragDropEvent::Kind::Leave:
          name = "drag-leave";
          break;
      }
      break;
    }
    default:
      return;  // close and destroy have their own flows
  }
  emit_to_window_pages(event.label, page_event(name), json_text(payload));
}

void Lifecycle::finish() {
  if (finished_) return;
  // Set before the callback, so a finish called from inside it returns at once.
  finished_ = true;
  if (hooks_.run_callback) hooks_.run_callback(ExitEvent{});
  manager_.exit_cleanup();
}

}  // namespace vask::core
