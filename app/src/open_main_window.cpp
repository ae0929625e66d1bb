// SPDX-License-Identifier: MIT
#include "open_main_window.h"

#include <glib.h>

#include <cstdlib>

#include "shell/core/window_description.h"
#include "shell/platform/shell.h"
#include "shell/url/url.h"

namespace vask::client {

// Describes the client's one window and either creates it or checks that it could be created. Both
// entry points build the description through the same helper, so they agree on the address while
// the environment stays the same.
std::string target_address_text(const char* environment_value, std::string_view default_url) {
  // The null test must come first, as g_utf8_validate needs a string; -1 makes it read up to the
  // terminating null. An empty variable is valid UTF-8 and is returned as it is, so it does not
  // select the default.
  if (environment_value == nullptr || !g_utf8_validate(environment_value, -1, nullptr))
    return std::string(default_url);
  return environment_value;
}

namespace {

std::expected<core::WindowDescription, core::ShellError> main_window_description() {
  const std::string text =
      target_address_text(std::getenv("VASK_OPS_APP_URL"), VASK_DEFAULT_APP_URL);
  auto target = url::parse(text);
  if (!target)
    return std::unexpected(core::ShellError(core::ShellErrorKind::InvalidUrl,
                                            std::string(url::message(target.error()))));

  core::WindowDescription window;
  window.label = "main";
  window.url = target->href();
  window.title = "VASK ops";
  window.inner_size = {1440, 960};
  window.min_inner_size = core::LogicalSize{1024, 700};
  return window;
}

}  // namespace

std::expected<void, core::ShellError> open_main_window(platform::Shell& app) {
  auto window = main_window_description();
  if (!window) return std::unexpected(window.error());
  return app.create_window(*window);
}

std::expected<void, core::ShellError> check_main_window(const platform::Shell& app) {
  auto window = main_window_description();
  if (!window) return std::unexpected(window.error());
  return app.check_window(*window);
}

}  // namespace vask::client
