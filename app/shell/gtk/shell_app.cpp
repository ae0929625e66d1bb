// SPDX-License-Identifier: MIT
#include "shell/gtk/shell_app.h"

#include <cstdlib>
#include <string_view>

#include "shell/acl/authority.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/invoke_key.h"
#include "shell/core/fatal_report.h"
#include "shell/core/main_thread.h"
#include "shell/gtk/color_scheme_portal.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/web_context.h"
#include "shell/gtk/web_view.h"
#include "shell/gtk/window_content.h"
#include "shell/menu/default_menu.h"

namespace vask::gtk {
namespace {

// Runs a closure on the main context: at once when called there, else queued (which wakes the
// loop). The closure is owned by the source and freed with it.
void post_to_main(std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

constexpr const char* kBuiltinPlugins[] = {"path", "event",     "window", "webview",
                                           "app",  "resources", "image",  "menu"};
constexpr std::string_view kChannelPlugin = "__vask_channel__";

// Runs a closure on a later pass of the loop, never inside the caller.
void defer(std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

ShellApp::ShellApp(std::shared_ptr<const core::ApplicationContext> context)
    : manager_(std::move(context)),
      lifecycle_(manager_, core::Lifecycle::Hooks{
                               [this](const core::RunEvent& event) { dispatch(event); },
                               nullptr,
                           }) {}

ShellApp::~ShellApp() {
  *alive_ = false;
  web_views_.clear();
  windows_.clear();
  if (app_) g_object_unref(app_);
}

std::expected<std::unique_ptr<ShellApp>, core::ShellError> ShellApp::build(
    ShellBuilder builder, core::ApplicationContext context) {
  // 4.1: the manager and its registries.
  auto shared = std::make_shared<const core::ApplicationContext>(std::move(context));
  std::unique_ptr<ShellApp> self(new ShellApp(shared));
  self->builder_ = std::move(builder);

  // 4.2: the native runtime, on the main thread.
  const std::string& id = self->context().config.identifier;
  g_set_prgname(id.c_str());
  // Both halves of WM_CLASS name the application, as the desktop entry's StartupWMClass does.
  gdk_set_program_class(id.c_str());
  g_set_application_name(self->context().package_info.name.c_str());
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(
        core::ShellError(core::ShellErrorKind::Runtime, "failed to open the display"));
  self->color_scheme_ = ColorSchemePortal::follow(gtk_settings_get_default());
  // Under automation every launch is its own instance: a driver's client must not hand over to
  // a running one.
  self->app_ = gtk_application_new(
      id.c_str(), automation_requested() ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS);
  if (!self->app_)
    return std::unexpected(
        core::ShellError(core::ShellErrorKind::Runtime, "failed to create the application"));
  g_signal_connect(self->app_, "activate", G_CALLBACK(on_activate), self.get());

  // The key every page sends with its commands, made once per process.
  auto key = bridge::generate_invoke_key();
  if (!key) return std::unexpected(core::ShellError(core::ShellErrorKind::Entropy, key.error()));
  self->invoke_key_ = std::move(*key);

  // 4.4: the built-in command groups, in this order, knowing their commands from the manifests.
  acl::CommandGroups groups;
  if (self->context().authority)
    groups = acl::builtin_command_groups(self->context().authority->manifests());
  for (const char* name : kBuiltinPlugins) {
    core::PluginInfo plugin{name, {}, {}};
    if (const acl::CommandGroup* group = groups.find(name)) plugin.commands = group->commands;
    self->manager_.plugins().add(std::move(plugin));
  }

  // 4.5: the default menu bar, installed before the loop runs and before any window exists.
  if (self->builder_.default_menu) {
    const auto& ctx = self->context();
    menu::DefaultMenuInputs inputs{ctx.package_info.name, ctx.package_info.version.to_string(),
                                   ctx.config.bundle.publisher, ctx.config.bundle.copyright,
                                   running_application_name()};
    auto built = menu::build_default_menu(inputs);
    if (!built)
      return std::unexpected(core::ShellError(core::ShellErrorKind::Menu, built.error().message()));
    ShellApp* shell = self.get();
    MenuBarActions actions;
    actions.close_window = [shell](GtkWindow* gtk_window) {
      // The close may destroy the window at once, which takes it out of windows_: find the
      // label first, then close.
      std::string target;
      for (auto& [label, w] : shell->windows_)
        if (w->gtk_window() == gtk_window) target = label;
      if (!target.empty())
        shell->request_close(target);
      else
        gtk_window_close(gtk_window);  // a dialog of the shell (About)
    };
    actions.quit = [shell] { shell->terminate(); };
    actions.menu_event = [shell](std::string item) { shell->post_menu_event(std::move(item)); };
    install_application_menu(self->app_, *built, std::move(actions));
  }

  // 4.6: shared state and the data channel.
  self->manager_.plugins().add(core::PluginInfo{std::string(kChannelPlugin), {"fetch"}, {}});

  // 4.7
  self->manager_.plugins().initialise_all();

  // The page bridge answers both channels of every web view.
  if (self->context().authority) {
    ShellApp* shell = self.get();
    bridge::BridgeOptions options;
    options.authority = self->context().authority;
    options.invoke_key = self->invoke_key_;
    options.window_lock = &self->manager_.window_lock();
    options.window_of = [shell](std::string_view label) -> std::optional<std::string> {
      if (core::WebviewRecord* record = shell->manager_.webview(label)) return record->window_label;
      return std::nullopt;
    };
    self->bridge_ = std::make_shared<const bridge::Bridge>(std::move(options));
  }
  return self;
}

int ShellApp::run(RunCallback callback) {
  run_callback_ = std::move(callback);
  core::record_main_thread();
  // Registering tells whether another instance runs; when it does, this start checks what it
  // would have opened before it hands over. A failed registration is left to the run below.
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
    g_clear_error(&error);
  } else if (g_application_get_is_remote(G_APPLICATION(app_)) && builder_.before_hand_off) {
    if (auto checked = builder_.before_hand_off(*this); !checked) fail_setup(checked.error());
  }
  int status = g_application_run(G_APPLICATION(app_), 0, nullptr);
  if (status != 0) return status;
  lifecycle_.finish();
  return exit_code_;
}

void ShellApp::on_activate(GApplication*, gpointer self) {
  auto* shell = static_cast<ShellApp*>(self);
  if (!shell->launched_)
    shell->handle_ready();
  else
    shell->handle_reopen();
}

void ShellApp::handle_ready() {
  launched_ = true;
  // The primary instance holds itself so its loop ends only when the shell decides (exit flow).
  // A second launch never gets here: it hands over to the running instance and returns.
  g_application_hold(G_APPLICATION(app_));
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
  auto window = MainWindow::create(app_, description, context().default_window_icon,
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
  window->show_and_present();
  MainWindow* raw = window.get();
  windows_.emplace(label, std::move(window));

  auto content = create_window_content(*this, *raw, description);
  if (!content) {
    windows_.erase(label);
    manager_.remove_window(label);
    return std::unexpected(core::ShellError(core::ShellErrorKind::Runtime, content.error()));
  }
  manager_.add_webview(label, label);
  return {};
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
  std::weak_ptr<bool> alive = alive_;
  post_to_main([this, alive, label] {
    if (alive.expired() || lifecycle_.finished()) return;
    if (!lifecycle_.request_close(label)) return;
    if (MainWindow* w = window(label)) w->destroy();
  });
}

void ShellApp::window_destroyed(const std::string& label) {
  if (lifecycle_.finished()) return;
  lifecycle_.window_destroyed(label);
  // The window object is inside its own destroy handler: free it later.
  auto it = windows_.find(label);
  if (it != windows_.end()) {
    auto* leftover = it->second.release();
    windows_.erase(it);
    defer([leftover] { delete leftover; });
  }
  if (auto view = web_views_.find(label); view != web_views_.end()) {
    auto* leftover = view->second.release();
    web_views_.erase(view);
    defer([leftover] { delete leftover; });
  }
  stop_loop_if_exiting();
}

void ShellApp::stop_loop_if_exiting() {
  if (!lifecycle_.mode().is_exit()) return;
  exit_code_ = lifecycle_.mode().exit_code;
  g_application_release(G_APPLICATION(app_));
  g_application_quit(G_APPLICATION(app_));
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
  std::weak_ptr<bool> alive = alive_;
  post_to_main([this, alive, id = std::move(id)] {
    if (alive.expired()) return;
    dispatch(core::MenuEvent{id});
  });
}

MainWindow* ShellApp::window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

MainWindow* ShellApp::active_window() {
  GtkWindow* active = gtk_application_get_active_window(app_);
  for (auto& [_, w] : windows_)
    if (w->gtk_window() == active) return w.get();
  return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

}  // namespace vask::gtk
