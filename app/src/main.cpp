// SPDX-License-Identifier: MIT
// The VASK ops desktop client: one window showing the hosted VASK ops web application.
#include <unistd.h>
#include <cstdlib>
#include <optional>

#include "config/application_context.h"
#include "config/assets/frontend_assets.h"
#include "open_main_window.h"
#include "shell/core/context_worker.h"
#include "shell/core/fatal_report.h"
#include "shell/core/translate.h"
#include "shell/platform/shell.h"

using namespace vask;

// Builds the application context on a worker thread, then moves it with the window hooks into the
// shell, whose run result becomes the exit status. The context must be complete before the shell
// is built, so a worker that cannot start or that fails ends the process first.
int main() {
  core::bind_translations(VASK_LOCALE_DIR);
  platform::prepare_process();
  platform::ShellBuilder builder;
  builder.setup = client::open_main_window;
  builder.before_hand_off = [](platform::Shell& app) { return client::check_main_window(app); };

  content::EmbeddedAssets assets = config::make_embedded_assets();
  std::optional<core::ApplicationContext> context;
  // The lambda fills context by reference; it is read only after this call has reported an outcome
  // other than Failed.
  auto worker = core::run_on_worker_thread(
      core::kContextWorkerName, core::kContextWorkerStackSize,
      [&] { context = config::build_application_context(std::move(assets)); });
  if (!worker)
    core::fatal_exit("unable to create thread with 8MiB stack: " + worker.error().diagnostic());
  if (*worker == core::WorkerOutcome::Failed) {
    static constexpr char kLine[] = "the generated application context failed during creation\n";
    (void)!::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    // std::_Exit runs no atexit handlers or static destructors and need not flush stdio, hence the
    // direct write above.
    std::_Exit(core::kFatalExitStatus);
  }

  auto app = platform::build_shell(std::move(builder), std::move(*context));
  if (!app) core::fatal_exit("VASK ops desktop client failed: " + app.error().diagnostic());

  // The client's run callback leaves every run event to the shell's defaults.
  return (*app)->run([](const core::RunEvent&) {});
}
