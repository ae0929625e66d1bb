// SPDX-License-Identifier: MIT
#include "shell/core/lifecycle.h"

#include <memory>
#include <string>
#include <utility>

namespace vask::core {

// Carries a window from close request to destruction and the loop to its end, passing each stage
// to the application's callback. request_close only decides; the window's records go in
// window_destroyed, which may also set the exit mode. The manager is held by reference and must
// outlive this object.
Lifecycle::Lifecycle(AppManager& manager, Hooks hooks)
    : manager_(manager), hooks_(std::move(hooks)) {}

// The handler captures this, so the Lifecycle must outlive the window's record.
void Lifecycle::attach_window(const std::string& label) {
  WindowRecord* record = manager_.window(label);
  if (!record) return;
  // The shell's window handler: a page that listens for the close request decides itself.
  record->close_listeners.push_back([this, label](const CloseRequest& request) {
    const std::string event = std::string(kPageEventPrefix) + "close-requested";
    for (const auto& view : manager_.webviews_of(label)) {
      WebviewRecord* page = manager_.webview(view);
      if (page && page->page_listeners.contains(event)) request.prevent();
    }
  });
}

bool Lifecycle::request_close(const std::string& label) {
  WindowRecord* record = manager_.window(label);
  if (!record) return false;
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
  // Read after the listeners and the callback, which share one request, so either can keep the
  // window open.
  return !request->reply->read_once();
}

void Lifecycle::window_destroyed(const std::string& label) {
  if (!manager_.window(label)) return;
  // The callback for Destroyed still finds the window's record, but no longer its web views.
  manager_.forget_webviews_of(label);
  if (hooks_.run_callback)
    hooks_.run_callback(WindowEvent::of(WindowEvent::Kind::Destroyed, label));
  if (!manager_.remove_window(label)) return;
  ExitRequestedEvent exit{ExitRequest{}};
  if (hooks_.run_callback) hooks_.run_callback(exit);
  // An exit request without a code ends with status 0.
  if (!exit.request.reply->read_once()) mode_ = LoopMode::exit(exit.request.code.value_or(0));
}

void Lifecycle::window_event(const WindowEvent& event) {
  if (hooks_.run_callback) hooks_.run_callback(event);
}

void Lifecycle::finish() {
  if (finished_) return;
  // Set before the callback, so a nested call to finish returns at once.
  finished_ = true;
  if (hooks_.run_callback) hooks_.run_callback(ExitEvent{});
  manager_.exit_cleanup();
}

}  // namespace vask::core
