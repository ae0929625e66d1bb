// SPDX-License-Identifier: MIT
#include "shell/gtk4/shell_app.h"

#include <cstdlib>
#include <string_view>

#include "shell/bridge/bridge.h"
#include "shell/bridge/invoke_key.h"
#include "shell/core/fatal_report.h"
#include "shell/core/main_thread.h"
#include "shell/glib/color_scheme_portal.h"
#include "shell/glib/engine_environment.h"
#include "shell/glib/main_loop.h"
#include "shell/glib/portal_start.h"
#include "shell/gtk4/about_dialog.h"
#include "shell/gtk4/launch_token.h"
#include "shell/gtk4/main_window.h"
#include "shell/gtk4/menu_bar.h"
#include "shell/gtk4/web_context.h"
#include "shell/gtk4/web_view.h"
#include "shell/gtk4/window_content.h"
#include "shell/gtk4/window_keys.h"
#include "shell/menu/default_menu.h"

namespace vask::gtk4 {
namespace {

// How long a new window waits for the settings portal's colour scheme: a portal answers in a few
// milliseconds, and the engine's first paint comes later than this anyway.
constexpr unsigned kAppearanceWaitMs = 250;

}  // namespace

ShellApp::ShellApp(std::shared_ptr<const core::ApplicationContext> context)
    : manager_(std::move(context)),
      lifecycle_(manager_, core::Lifecycle::Hooks{
                               [this](const core::RunEvent& event) { dispatch(event); },
                           }) {}

ShellApp::~ShellApp() {
  lifetime_.end();
  activate_.disconnect();
  window_keys_.clear();
  web_views_.clear();
  windows_.clear();
}

std::expected<std::unique_ptr<ShellApp>, core::ShellError> ShellApp::build(
    ShellBuilder builder, core::ApplicationContext context) {
  auto shared = std::make_shared<const core::ApplicationContext>(std::move(context));
  std::unique_ptr<ShellApp> self(new ShellApp(shared));
  self->builder_ = std::move(builder);
  if (auto opened = self->open_runtime(); !opened) return std::unexpected(opened.error());
  // The key every page sends with its commands, made once per process.
  auto key = bridge::generate_invoke_key();
  if (!key) return std::unexpected(core::ShellError(core::ShellErrorKind::Entropy, key.error()));
  self->invoke_key_ = std::move(*key);
  // Installed before the loop runs and before any window exists.
  if (self->builder_.default_menu) {
    if (auto installed = self->install_default_menu(); !installed)
      return std::unexpected(installed.error());
  }
  self->start_bridge();
  return self;
}

std::expected<void, core::ShellError> ShellApp::open_runtime() {
  const std::string& id = context().config.identifier;
  // The program name is the instance half of WM_CLASS, the half a desktop entry's
  // StartupWMClass names; GDK makes the class half from it with a capital first letter
  // ("App.vask.OpsDesktop").
  g_set_prgname(id.c_str());
  g_set_application_name(context().package_info.name.c_str());
  // The engine's processes inherit it; set while this process has no other thread to race.
  if (auto dirs = glib::website_data_directories(id)) glib::point_media_registry_into(dirs->cache);
  take_launch_token();
  // Assistive technology names the application after GLib's application name, set above.
  if (!gtk_init_check())
    return std::unexpected(
        core::ShellError(core::ShellErrorKind::Runtime, "failed to open the display"));
  apply_launch_token();
  portal_start_ = std::make_unique<glib::PortalStartGuard>();
  color_scheme_ = glib::ColorSchemePortal::follow(G_OBJECT(gtk_settings_get_default()));
  // Under automation every launch is its own instance: a driver's client must not hand over to
  // a running one.
  app_ = glib::adopt_gobject(launch_application_new(id.c_str(), glib::automation_requested()
                                                                    ? G_APPLICATION_NON_UNIQUE
                                                                    : G_APPLICATION_DEFAULT_FLAGS));
  if (!app_)
    return std::unexpected(
        core::ShellError(core::ShellErrorKind::Runtime, "failed to create the application"));
  activate_ = glib::SignalConnection::connect<&ShellApp::on_activate>(app_.get(), "activate", this);
  return {};
}

std::expected<void, core::ShellError> ShellApp::install_default_menu() {
  const auto& ctx = context();
  menu::DefaultMenuInputs inputs{ctx.package_info.name, ctx.package_info.version.to_string(),
                                 ctx.config.bundle.publisher, ctx.config.bundle.copyright,
                                 g_get_application_name() != nullptr
                                     ? std::optional<std::string>(g_get_application_name())
                                     : std::nullopt};
  auto built = menu::build_default_menu(inputs);
  if (!built)
    return std::unexpected(core::ShellError(core::ShellErrorKind::Menu, built.error().message()));
  default_menu_ = std::move(*built);
  MenuBarActions actions;
  actions.close_window = [this](GtkWindow* gtk_window) {
    // The close may destroy the window at once, which takes it out of windows_: find the
    // label first, then close.
    std::string target;
    for (auto& [label, w] : windows_)
      if (w->gtk_window() == gtk_window) target = label;
    if (!target.empty())
      request_close(target);
    else
      gtk_window_close(gtk_window);  // a dialog of the shell (About)
  };
  actions.quit = [this] { terminate(); };
  actions.menu_event = [this](std::string item) { post_menu_event(std::move(item)); };
  about_ = std::make_unique<AboutDialog>(ctx.default_window_icon);
  actions.about = [this](GtkWindow* parent, const menu::AboutDetails& details) {
    about_->show(app_.get(), parent, details);
  };
  install_application_menu(app_.get(), *default_menu_, std::move(actions));
  return {};
}

void ShellApp::start_bridge() {
  // The page bridge answers both channels of every web view.
  if (!context().authority) return;
  bridge::BridgeOptions options;
  options.authority = context().authority;
  options.invoke_key = invoke_key_;
  options.window_lock = &manager_.window_lock();
  options.window_of = [this](std::string_view label) -> std::optional<std::string> {
    if (core::WebviewRecord* record = manager_.webview(label)) return record->window_label;
    return std::nullopt;
  };
  bridge_ = std::make_shared<const bridge::Bridge>(std::move(options));
}

int ShellApp::run(RunCallback callback) {
  run_callback_ = std::move(callback);
  core::record_main_thread();
  // Registering tells whether another instance runs; when it does, this start checks what it
  // would have opened before it hands over.
  GError* raw = nullptr;
  if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &raw)) {
    // The session bus refused the name (its policy, or the bus failed on the way): without it
    // there is no telling whether another instance runs, so the start ends here.
    glib::GErrorPtr error(raw);
    g_dbus_error_strip_remote_error(error.get());
    core::fatal_exit(std::string("VASK ops desktop client failed: failed to register the "
                                 "application: ") +
                     error->message);
  }
  if (g_application_get_is_remote(G_APPLICATION(app_.get())) && builder_.before_hand_off) {
    if (auto checked = builder_.before_hand_off(*this); !checked) fail_setup(checked.error());
  }
  int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
  if (status != 0) return status;
  lifecycle_.finish();
  return exit_code_;
}

void ShellApp::on_activate(GApplication*) {
  if (!launched_)
    handle_ready();
  else
    handle_reopen();
}

void ShellApp::handle_ready() {
  launched_ = true;
  // The primary instance holds itself so its loop ends only when the shell decides (exit flow).
  // A second launch never gets here: it hands over to the running instance and returns.
  g_application_hold(G_APPLICATION(app_.get()));
  dispatch(core::ReadyEvent{});
  // Windows declared in the configuration (none), then the setup hook.
  for (const auto& description : context().config.app.windows) {
    if (auto built = create_window(description); !built)
      core::fatal_exit("Failed to setup app: " + built.error().display());
  }
  if (builder_.setup) {
    if (auto done = builder_.setup(*this); !done) fail_setup(done.error());
  }
}

void ShellApp::fail_setup(const core::ShellError& error) {
  core::ShellError hook_error(core::ShellErrorKind::SetupHook, error.display());
  core::fatal_exit("Failed to setup app: " + hook_error.display());
}

void ShellApp::handle_reopen() {
  bool has_visible = false;
  for (auto& [_, w] : windows_) has_visible = has_visible || w->is_visible();
  dispatch(core::ReopenEvent{has_visible});
  if (!has_visible) return;
  for (auto& [_, w] : windows_)
    if (w->is_visible()) {
      w->show_and_present();
      break;
    }
}

void ShellApp::dispatch(const core::RunEvent& event) {
  if (run_callback_) run_callback_(event);
}

std::expected<void, core::ShellError> ShellApp::create_window(
    const core::WindowDescription& description) {
  if (auto ok = check_window(description); !ok) return ok;
  const std::string label = description.label;
  // The view first: its load starts the engine's processes, which take longer to come up than
  // the window takes to be built.
  auto view = create_window_web_view(*this, description);
  if (!view) return std::unexpected(core::ShellError(core::ShellErrorKind::Runtime, view.error()));
  auto window = MainWindow::create(app_.get(), description, context().default_window_icon,
                                   MainWindow::Callbacks{[this, label] { request_close(label); },
                                                         [this, label] { window_destroyed(label); },
                                                         [this](const core::WindowEvent& event) {
                                                           if (!lifecycle_.finished())
                                                             lifecycle_.window_event(event);
                                                         }});
  if (!window)
    return std::unexpected(
        core::ShellError(core::ShellErrorKind::Runtime, "failed to create window"));
  manager_.add_window(label);
  lifecycle_.attach_window(label);
  put_web_view_into(*window, **view);
  window_keys_[label] = std::make_unique<WindowKeys>(*window, (*view)->web_view());
  MainWindow* raw = window.get();
  windows_.emplace(label, std::move(window));
  adopt_web_view(std::move(*view));
  manager_.add_webview(label, label);
  show_when_appearance_known(label, raw);
  return {};
}

void ShellApp::show_when_appearance_known(const std::string& label, MainWindow* window) {
  // A dark desktop never shows a light window or page first: the window waits for the settings
  // portal's answer, but only briefly, so a portal that never answers costs no more.
  auto show = [this, alive = lifetime_.token(), label, window] {
    if (alive.expired() || this->window(label) != window) return;
    window->show_and_present();
  };
  if (color_scheme_)
    color_scheme_->when_known(std::move(show), kAppearanceWaitMs);
  else
    show();
}

std::expected<void, core::ShellError> ShellApp::check_window(
    const core::WindowDescription& description) const {
  return manager_.check_new_window(description);
}

void ShellApp::adopt_web_view(std::unique_ptr<WebView> view) {
  std::string label = view->label();
  web_views_[label] = std::move(view);
}

WebView* ShellApp::web_view(const std::string& label) {
  auto it = web_views_.find(label);
  return it == web_views_.end() ? nullptr : it->second.get();
}

void ShellApp::drag_event(const std::string& label, const core::DragDropEvent& drag) {
  if (lifecycle_.finished() || !window(label)) return;
  auto event = core::WindowEvent::of(core::WindowEvent::Kind::DragDrop, label);
  event.drag = drag;
  lifecycle_.window_event(event);
}

void ShellApp::request_close(const std::string& label) {
  glib::invoke_on_main(lifetime_.token(), [this, label] {
    if (lifecycle_.finished()) return;
    if (!lifecycle_.request_close(label)) return;
    if (MainWindow* w = window(label)) w->destroy();
  });
}

void ShellApp::window_destroyed(const std::string& label) {
  if (lifecycle_.finished()) return;
  lifecycle_.window_destroyed(label);
  window_keys_.erase(label);
  // The window object is inside its own destroy handler: free it later.
  if (auto it = windows_.find(label); it != windows_.end()) {
    glib::post_to_main([leftover = std::move(it->second)]() mutable { leftover.reset(); });
    windows_.erase(it);
  }
  if (auto view = web_views_.find(label); view != web_views_.end()) {
    glib::post_to_main([leftover = std::move(view->second)]() mutable { leftover.reset(); });
    web_views_.erase(view);
  }
  stop_loop_if_exiting();
}

void ShellApp::stop_loop_if_exiting() {
  if (!lifecycle_.mode().is_exit()) return;
  exit_code_ = lifecycle_.mode().exit_code;
  g_application_release(G_APPLICATION(app_.get()));
  g_application_quit(G_APPLICATION(app_.get()));
}

void ShellApp::terminate() {
  // No close request, no destroyed event, no exit request.
  lifecycle_.finish();
  // The pages end with the application, as when it is terminated: their web processes are
  // stopped first, so no page runs its unload handlers on the way out.
  for (auto& [_, view] : web_views_) webkit_web_view_terminate_web_process(view->web_view());
  // The process ends here, as after the system's termination. Letting the application shut down
  // would destroy its windows, which unloads their pages. Website data lives in the engine's own
  // processes, which keep it as they do when this process is killed.
  std::_Exit(0);
}

void ShellApp::post_menu_event(std::string id) {
  glib::invoke_on_main(lifetime_.token(),
                       [this, id = std::move(id)] { dispatch(core::MenuEvent{id}); });
}

std::function<void(std::string)> ShellApp::page_script_evaluator(const std::string& label) {
  return [this, alive = lifetime_.token(), label](std::string script) {
    glib::invoke_on_main(alive, [this, label, script = std::move(script)]() mutable {
      if (WebView* view = web_view(label)) view->evaluate_script(std::move(script));
    });
  };
}

MainWindow* ShellApp::window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

MainWindow* ShellApp::active_window() {
  GtkWindow* active = gtk_application_get_active_window(app_.get());
  for (auto& [_, w] : windows_)
    if (w->gtk_window() == active) return w.get();
  return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

}  // namespace vask::gtk4
