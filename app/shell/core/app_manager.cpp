// SPDX-License-Identifier: MIT
#include "shell/core/app_manager.h"

namespace vask::core {

// Keeps windows and web views in two maps keyed by label, with each web view record naming its
// window by label rather than by pointer. check_new_window only tests a description; the add
// methods test nothing and leave a record already stored under the label as it is. remove_window
// does not touch the window's web views, which forget_webviews_of drops separately.
AppManager::AppManager(std::shared_ptr<const ApplicationContext> context)
    : context_(std::move(context)) {}

// The order decides which error is reported: a label found in both maps gives WindowLabelExists.
std::expected<void, ShellError> AppManager::check_new_window(
    const WindowDescription& description) const {
  if (!is_valid_label(description.label))
    return std::unexpected(ShellError(ShellErrorKind::InvalidLabel, description.label));
  if (windows_.contains(description.label))
    return std::unexpected(ShellError(ShellErrorKind::WindowLabelExists, description.label));
  if (webviews_.contains(description.label))
    return std::unexpected(ShellError(ShellErrorKind::WebviewLabelExists, description.label));
  return check_window_description(description);
}

void AppManager::add_window(const std::string& label) {
  windows_.try_emplace(label, WindowRecord{label, {}});
}

void AppManager::add_webview(const std::string& label, const std::string& window_label) {
  std::lock_guard lock(window_lock_);
  webviews_.try_emplace(label, WebviewRecord{label, window_label, {}});
}

void AppManager::forget_webviews_of(const std::string& window_label) {
  std::lock_guard lock(window_lock_);
  std::erase_if(webviews_, [&](const auto& e) { return e.second.window_label == window_label; });
}

bool AppManager::remove_window(const std::string& label) {
  // Erasing an unknown label changes nothing, so the result then just tells whether the map is
  // empty.
  windows_.erase(label);
  return windows_.empty();
}

WindowRecord* AppManager::window(std::string_view label) {
  // The map's std::less<> lets find take a string_view without building a string. Map nodes do not
  // move, so the returned pointer holds until that record is erased.
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

WebviewRecord* AppManager::webview(std::string_view label) {
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : &it->second;
}

std::vector<std::string> AppManager::webviews_of(std::string_view window_label) const {
  std::vector<std::string> out;
  for (const auto& [label, record] : webviews_)
    if (record.window_label == window_label) out.push_back(label);
  return out;
}

void AppManager::exit_cleanup() { cleaned_up_ = true; }

}  // namespace vask::core
