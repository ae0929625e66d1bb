// SPDX-License-Identifier: MIT
// The GTK realisation of the shell: the application object, its event loop and its windows.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/app_manager.h"
#include "shell/core/configuration.h"
#include "shell/core/lifecycle.h"
#include "shell/core/run_events.h"
#include "shell/core/shell_error.h"
#include "shell/core/window_description.h"
#include "shell/glib/color_scheme_portal.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/main_loop.h"
#include "shell/glib/portal_start.h"
#include "shell/glib/signal_connection.h"
#include "shell/menu/model.h"
#include "shell/platform/shell.h"

namespace vask::bridge {
class Bridge;
}

namespace vask::gtk4 {

class AboutDialog;
class MainWindow;
class WebView;
class WindowKeys;
class ShellApp;

using platform::RunCallback;
using platform::ShellBuilder;

class ShellApp final : public platform::Shell {
 public:
  // Builds the application: its manager, the toolkit and application object, the invoke key, the
  // standard menu bar (unless the builder opts out) and the page bridge.
  static std::expected<std::unique_ptr<ShellApp>, core::ShellError> build(
      ShellBuilder builder, core::ApplicationContext context);
  ~ShellApp() override;

  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  // Runs the event loop until the application ends; returns the exit status.
  int run(RunCallback callback) override;

  // Builds a window with its web view, shows it and makes it the active window.
  std::expected<void, core::ShellError> create_window(
      const core::WindowDescription& description) override;
  // The checks create_window makes before it builds anything.
  std::expected<void, core::ShellError> check_window(
      const core::WindowDescription& description) const override;

  const core::ApplicationContext& context() const { return manager_.context(); }
  // The standard menu bar's model, when the builder asked for it.
  const std::optional<menu::Menu>& default_menu() const { return default_menu_; }

  // Posts a menu event into the loop; dropped when the loop is gone. Any thread.
  void post_menu_event(std::string id);

  // The terminate path (Quit): the Exit event and clean-up once, then the process ends at once
  // with status 0; run() does not return.
  void terminate();
  // The close flow for a window (window manager close, Close Window, Ctrl+W).
  void request_close(const std::string& label);

  MainWindow* window(const std::string& label);
  MainWindow* active_window();
  WebView* web_view(const std::string& label);

  // The page bridge and the key every page of this process sends with its commands.
  const std::shared_ptr<const bridge::Bridge>& bridge() const { return bridge_; }
  const std::string& invoke_key() const { return invoke_key_; }
  void adopt_web_view(std::unique_ptr<WebView> view);
  // Evaluates the bridge's answers in the page of a web view, on the main thread; answers that
  // come after the view or the application are gone are dropped.
  std::function<void(std::string script)> page_script_evaluator(const std::string& label);
  // A drag over a window's web view, from another program.
  void drag_event(const std::string& label, const core::DragDropEvent& event);

 private:
  explicit ShellApp(std::shared_ptr<const core::ApplicationContext> context);

  // The steps of build().
  std::expected<void, core::ShellError> open_runtime();
  std::expected<void, core::ShellError> install_default_menu();
  void start_bridge();

  void on_activate(GApplication* app);
  void handle_ready();
  void handle_reopen();
  [[noreturn]] void fail_setup(const core::ShellError& error);
  void dispatch(const core::RunEvent& event);
  void window_destroyed(const std::string& label);
  void show_when_appearance_known(const std::string& label, MainWindow* window);
  void stop_loop_if_exiting();

  ShellBuilder builder_;
  core::AppManager manager_;
  core::Lifecycle lifecycle_;
  glib::GObjectPtr<GtkApplication> app_;
  std::unique_ptr<glib::PortalStartGuard> portal_start_;
  std::unique_ptr<glib::ColorSchemePortal> color_scheme_;
  RunCallback run_callback_;
  bool launched_ = false;
  int exit_code_ = 0;
  std::map<std::string, std::unique_ptr<MainWindow>> windows_;
  std::map<std::string, std::unique_ptr<WebView>> web_views_;
  // Each window's menu bar, keys and find bar; they go before the window and its view.
  std::map<std::string, std::unique_ptr<WindowKeys>> window_keys_;
  std::string invoke_key_;
  std::shared_ptr<const bridge::Bridge> bridge_;
  std::optional<menu::Menu> default_menu_;
  std::unique_ptr<AboutDialog> about_;  // goes before the application it shows the panel of
  glib::SignalConnection activate_;
  glib::Lifetime lifetime_;
};

}  // namespace vask::gtk4
