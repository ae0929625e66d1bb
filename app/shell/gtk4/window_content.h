// SPDX-License-Identifier: MIT
// What goes inside a window: its web view with the schemes, scripts and handlers of the shell.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "shell/core/window_description.h"

namespace vask::gtk4 {

class ShellApp;
class MainWindow;
class WebView;

// Creates the window's web view, which starts loading at once: the engine starts its processes
// while the window is built. The error is the runtime's message.
std::expected<std::unique_ptr<WebView>, std::string> create_window_web_view(
    ShellApp& shell, const core::WindowDescription& description);

// Puts the web view into its window, with the focus and the reload keys.
void put_web_view_into(MainWindow& window, WebView& view);

}  // namespace vask::gtk4
