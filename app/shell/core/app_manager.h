// SPDX-License-Identifier: MIT
// The application manager: registries of windows and web views, context.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/configuration.h"
#include "shell/core/run_events.h"
#include "shell/core/shell_error.h"
#include "shell/core/window_description.h"

namespace vask::core {

struct WebviewRecord {
  std::string label;
  std::string window_label;
  // Page events the page registered listeners for (through the event commands).
  std::set<std::string> page_listeners;
};

struct WindowRecord {
  std::string label;
  std::vector<std::function<void(const CloseRequest&)>> close_listeners;
};

class AppManager {
 public:
  explicit AppManager(std::shared_ptr<const ApplicationContext> context);

  const ApplicationContext& context() const { return *context_; }

  // Checks a window description against the label rule, the refused schemes and the registries.
  std::expected<void, ShellError> check_new_window(const WindowDescription& description) const;

  void add_window(const std::string& label);
  void add_webview(const std::string& label, const std::string& window_label);
  void forget_webviews_of(const std::string& window_label);
  // Removes the window; returns true when no window is left.
  bool remove_window(const std::string& label);

  WindowRecord* window(std::string_view label);
  WebviewRecord* webview(std::string_view label);
  std::size_t window_count() const { return windows_.size(); }
  std::vector<std::string> webviews_of(std::string_view window_label) const;

  // The clean-up at exit. Runs once per process; later calls do nothing.
  void exit_cleanup();
  bool cleaned_up() const { return cleaned_up_; }

  // Guards the web view -> window mapping that the bridge reads while it authorises a command
  // (inside the command authority's lock). add_webview and forget_webviews_of take it, so a
  // reader holding it sees the mapping whole; they must not be called with it held.
  std::mutex& window_lock() { return window_lock_; }

 private:
  std::shared_ptr<const ApplicationContext> context_;
  std::map<std::string, WindowRecord, std::less<>> windows_;
  std::map<std::string, WebviewRecord, std::less<>> webviews_;
  bool cleaned_up_ = false;
  std::mutex window_lock_;
};

}  // namespace vask::core
