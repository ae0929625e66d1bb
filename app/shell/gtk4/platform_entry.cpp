// SPDX-License-Identifier: MIT
// The toolkit-neutral entry, realised with GTK 4 and WebKitGTK 6.0.
#include <glib.h>

#include "shell/glib/engine_environment.h"
#include "shell/glib/script_collector.h"
#include "shell/gtk4/shell_app.h"
#include "shell/gtk4/toolkit_log.h"
#include "shell/platform/shell.h"

namespace vask::platform {

namespace {

// Where the engine paints on the CPU, no widget needs GL either, yet this GTK opens a GL stack
// when it opens the display (to choose its visual) and renders windows with it: the renderer is
// the one on the CPU and GL stays off. A value the user has set is kept.
void toolkit_without_gl(bool cpu_only) {
  if (!cpu_only) return;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  g_setenv("GDK_DEBUG", "gl-disable", FALSE);
}

}  // namespace

void prepare_process() {
  gtk4::quiet_expected_toolkit_warnings();
  const bool cpu_only = glib::cpu_painting_only();
  glib::prepare_engine_environment(cpu_only);
  toolkit_without_gl(cpu_only);
  glib::prefer_full_collections();
}

std::expected<std::unique_ptr<Shell>, core::ShellError> build_shell(
    ShellBuilder builder, core::ApplicationContext context) {
  auto app = gtk4::ShellApp::build(std::move(builder), std::move(context));
  if (!app) return std::unexpected(app.error());
  return std::unique_ptr<Shell>(std::move(*app));
}

}  // namespace vask::platform
