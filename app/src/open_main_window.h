// SPDX-License-Identifier: MIT
// The setup hook: opens the client's only window on the target address.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/shell_error.h"

namespace vask::platform {
class Shell;
}

namespace vask::client {

// The target address text: VASK_OPS_APP_URL when present and valid UTF-8, else the default.
std::string target_address_text(const char* environment_value, std::string_view default_url);

std::expected<void, core::ShellError> open_main_window(platform::Shell& app);

// What open_main_window checks before it builds anything: the target address parses and the
// window could be built with it. A start that hands over to a running instance runs it first.
std::expected<void, core::ShellError> check_main_window(const platform::Shell& app);

}  // namespace vask::client
