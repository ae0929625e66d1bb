// SPDX-License-Identifier: MIT
// The toolkit-neutral entry, realised with GTK 4 and WebKitGTK 6.0.
#include "shell/glib/engine_environment.h"
#include "shell/glib/script_collector.h"
#include "shell/gtk4/shell_app.h"
#include "shell/platform/shell.h"

namespace vask::platform {

void prepare_process() {
  glib::prepare_engine_environment(glib::cpu_painting_only());
  glib::prefer_full_collections();
}

std::expected<std::unique_ptr<Shell>, core::ShellError> build_shell(
    ShellBuilder builder, core::ApplicationContext context) {
  auto app = gtk4::ShellApp::build(std::move(builder), std::move(context));
  if (!app) return std::unexpected(app.error());
  return std::unique_ptr<Shell>(std::move(*app));
}

}  // namespace vask::platform
