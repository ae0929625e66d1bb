// SPDX-License-Identifier: MIT
// What goes inside a window: its web view with the schemes, scripts and handlers of the shell.
#pragma once

#include <expected>
#include <string>

#include "shell/core/window_description.h"

namespace vask::gtk {

class ShellApp;
class MainWindow;

// Creates the window's web view and puts it into the window. The error is the runtime's message.
std::expected<void, std::string> create_window_content(ShellApp& shell, MainWindow& window,
                                                       const core::WindowDescription& description);

}  // namespace vask::gtk
