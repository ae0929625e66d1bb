// SPDX-License-Identifier: MIT
// The client's view of its windowing back end, whichever toolkit the build uses: the program
// builds the shell, opens its window from the setup hook and runs the event loop. Nothing here
// names the toolkit.
#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "shell/core/configuration.h"
#include "shell/core/run_events.h"
#include "shell/core/shell_error.h"
#include "shell/core/window_description.h"

namespace vask::platform {

class Shell;

// Called once on Ready; an error ends the process with the fatal report.
using SetupHook = std::function<std::expected<void, core::ShellError>(Shell&)>;
using RunCallback = std::function<void(const core::RunEvent&)>;

struct ShellBuilder {
  SetupHook setup;  // the default does nothing
  // Run by a start that hands over to a running instance, before it does: an error ends it with
  // the fatal report of a failed setup instead.
  SetupHook before_hand_off;
  bool default_menu = true;  // build and install the standard menu bar
};

class Shell {
 public:
  virtual ~Shell();

  // Runs the event loop until the application ends; returns the exit status.
  virtual int run(RunCallback callback) = 0;

  // Builds a window with its web view, shows it and makes it the active window.
  virtual std::expected<void, core::ShellError> create_window(
      const core::WindowDescription& description) = 0;
  // The checks create_window makes before it builds anything.
  virtual std::expected<void, core::ShellError> check_window(
      const core::WindowDescription& description) const = 0;
};

// What the engine and the toolkit read from the environment once: set first thing in main,
// before any thread starts (setenv is not safe beside other threads).
void prepare_process();

// Builds the application: the toolkit and application object, the invoke key, the standard
// menu bar (unless the builder opts out) and the page bridge.
std::expected<std::unique_ptr<Shell>, core::ShellError> build_shell(
    ShellBuilder builder, core::ApplicationContext context);

}  // namespace vask::platform
