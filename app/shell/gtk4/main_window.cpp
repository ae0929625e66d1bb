// SPDX-License-Identifier: MIT
#include "shell/gtk4/main_window.h"

#include <algorithm>
#include <string>
#include <utility>

#include "shell/glib/main_loop.h"
#include "shell/gtk4/window_centring.h"
#include "shell/gtk4/window_icon.h"

namespace vask::gtk4 {

std::unique_ptr<MainWindow> MainWindow::create(GtkApplication* app,
                                               const core::WindowDescription& description,
                                               const std::optional<core::Icon>& icon,
                                               Callbacks callbacks) {
  GtkWidget* widget = gtk_application_window_new(app);
  if (!widget) return nullptr;
  GtkWindow* window = GTK_WINDOW(widget);
  std::unique_ptr<MainWindow> self(new MainWindow(window, description.label, std::move(callbacks)));

  gtk_window_set_title(window, description.title.c_str());
  gtk_window_set_resizable(window, description.resizable);
  gtk_window_set_decorated(window, description.decorations);
  self->centre_on_first_show_ = description.center;

  self->box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  self->overlay_ = gtk_overlay_new();
  gtk_widget_set_hexpand(self->overlay_, TRUE);
  gtk_widget_set_vexpand(self->overlay_, TRUE);
  gtk_box_append(GTK_BOX(self->box_), self->overlay_);
  gtk_window_set_child(window, self->box_);

  // The sizes are the content area's, under the top bar: the window's own sizes add its height.
  self->inner_width_ = static_cast<int>(description.inner_size.width);
  self->inner_height_ = static_cast<int>(description.inner_size.height);
  gtk_window_set_default_size(window, self->inner_width_, self->inner_height_);
  if (description.min_inner_size) self->set_min_size(*description.min_inner_size);

  self->signals_.connect<&MainWindow::on_close_request>(window, "close-request", self.get());
  self->signals_.connect<&MainWindow::on_destroy>(window, "destroy", self.get());
  self->signals_.connect<&MainWindow::on_realize>(window, "realize", self.get());
  self->signals_.connect<&MainWindow::on_active>(window, "notify::is-active", self.get());
  self->signals_.connect<&MainWindow::on_scale_factor>(window, "notify::scale-factor", self.get());

  // With no theme of its own the window follows the desktop's light or dark appearance.
  if (GtkSettings* settings = gtk_settings_get_default()) {
    self->settings_ = glib::ref_gobject(settings);
    self->theme_ = core::ThemeTracker<core::Theme>(self->effective_theme());
    self->signals_.connect<&MainWindow::on_theme_setting>(
        settings, "notify::gtk-application-prefer-dark-theme", self.get());
    self->signals_.connect<&MainWindow::on_theme_setting>(settings, "notify::gtk-theme-name",
                                                          self.get());
  }
  // Realized now, so the icon and the placement are in place before the window is shown.
  gtk_widget_realize(widget);
  if (icon) set_window_icon(window, *icon);
  return self;
}

MainWindow::MainWindow(GtkWindow* window, std::string label, Callbacks callbacks)
    : window_(glib::ref_gobject(window)),
      label_(std::move(label)),
      callbacks_(std::move(callbacks)) {}

MainWindow::~MainWindow() {
  surface_signals_.disconnect_all();
  signals_.disconnect_all();
  if (!destroyed_) gtk_window_destroy(window_.get());
}

void MainWindow::set_content(GtkWidget* content) {
  content_ = content;
  gtk_overlay_set_child(GTK_OVERLAY(overlay_), content);
}

void MainWindow::set_top_bar(GtkWidget* bar) {
  if (top_bar_ != nullptr) gtk_box_remove(GTK_BOX(box_), top_bar_);
  top_bar_ = bar;
  if (bar != nullptr) gtk_box_prepend(GTK_BOX(box_), bar);
  // The window's default size is its whole inside: the content keeps its own under the bar.
  gtk_window_set_default_size(window_.get(), inner_width_, inner_height_ + top_bar_height());
}

void MainWindow::on_full_screen(std::function<void(bool)> listener) {
  full_screen_listener_ = std::move(listener);
}

void MainWindow::show_and_present() {
  if (std::exchange(centre_on_first_show_, false))
    centring_ = std::make_unique<FrameCentring>(window_.get());
  gtk_window_present(window_.get());
  if (centring_) {
    centring_->move_after_map();
    centring_.reset();
  }
  // A window created on a display whose scale is not 1 says so at once.
  if (gtk_widget_get_scale_factor(GTK_WIDGET(window_.get())) != 1)
    on_scale_factor(nullptr, nullptr);
}

int MainWindow::top_bar_height() const {
  if (top_bar_ == nullptr || !gtk_widget_get_visible(top_bar_)) return 0;
  int minimum = 0, natural = 0;
  gtk_widget_measure(top_bar_, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
  return minimum;
}

void MainWindow::set_min_size(const core::LogicalSize& size) {
  // A size request on the content area: GTK adds whatever it puts around the content (the top
  // bar, its own title bar and shadows when it draws the decorations) to the window's minimum.
  const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
  gtk_widget_set_size_request(overlay_, width, height);
  // A window that is smaller at this moment grows at once.
  int window_width = 0, window_height = 0;
  gtk_window_get_default_size(window_.get(), &window_width, &window_height);
  if (window_width < width || window_height < height)
    gtk_window_set_default_size(window_.get(), std::max(window_width, width),
                                std::max(window_height, height));
}

bool MainWindow::is_full_screen() const { return gtk_window_is_fullscreen(window_.get()); }

void MainWindow::set_full_screen(bool full_screen) {
  if (full_screen)
    gtk_window_fullscreen(window_.get());
  else
    gtk_window_unfullscreen(window_.get());
}

void MainWindow::emit(core::WindowEvent event) {
  event.label = label_;
  if (!destroyed_ && callbacks_.window_event) callbacks_.window_event(event);
}

void MainWindow::report_resize() {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
  if (surface == nullptr) return;
  const int scale = gdk_surface_get_scale_factor(surface);
  auto resized = core::WindowEvent::of(core::WindowEvent::Kind::Resized, label_);
  resized.size = {gdk_surface_get_width(surface) * scale, gdk_surface_get_height(surface) * scale};
  emit(resized);
}

core::Theme MainWindow::effective_theme() const {
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings_.get(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  glib::GCharPtr owned(theme_name);
  bool dark = prefer_dark;
  if (theme_name) {
    std::string name(theme_name);
    for (auto& c : name) c = static_cast<char>(g_ascii_tolower(c));
    dark = dark || name.ends_with("-dark") || name.ends_with(":dark");
  }
  return dark ? core::Theme::Dark : core::Theme::Light;
}

void MainWindow::on_realize(GtkWidget*) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
  if (surface == nullptr) return;
  surface_signals_.disconnect_all();
  surface_signals_.connect<&MainWindow::on_surface_layout>(surface, "layout", this);
  surface_signals_.connect<&MainWindow::on_toplevel_state>(surface, "notify::state", this);
}

void MainWindow::on_surface_layout(GdkSurface* surface, int width, int height) {
  if (width == last_width_ && height == last_height_) return;
  last_width_ = width;
  last_height_ = height;
  const int scale = gdk_surface_get_scale_factor(surface);
  auto e = core::WindowEvent::of(core::WindowEvent::Kind::Resized, label_);
  e.size = {width * scale, height * scale};
  emit(e);
}

void MainWindow::on_toplevel_state(GObject* surface, GParamSpec*) {
  const GdkToplevelState state = gdk_toplevel_get_state(GDK_TOPLEVEL(surface));
  const bool fullscreen = state & GDK_TOPLEVEL_STATE_FULLSCREEN;
  const bool maximized = state & GDK_TOPLEVEL_STATE_MAXIMIZED;
  auto change = fullscreen_.update(fullscreen, maximized);
  if (!change.entered && !change.left) return;
  // The top bar goes away in full screen, where the page gets the whole screen, and comes back
  // after.
  if (top_bar_ != nullptr) gtk_widget_set_visible(top_bar_, change.left);
  if (full_screen_listener_) full_screen_listener_(change.entered);
  if (change.left && content_) gtk_widget_grab_focus(content_);
  if (change.restore_maximized) {
    // Some window managers re-maximise by themselves; check again once the state settled.
    glib::post_to_main([held = window_] {
      GtkWindow* window = held.get();
      if (gtk_widget_get_realized(GTK_WIDGET(window)) && !gtk_window_is_maximized(window))
        gtk_window_maximize(window);
    });
  }
  report_resize();
}

void MainWindow::on_active(GObject*, GParamSpec*) {
  const bool active = gtk_window_is_active(window_.get());
  emit(core::WindowEvent::of(
      active ? core::WindowEvent::Kind::Focused : core::WindowEvent::Kind::Unfocused, {}));
}

void MainWindow::on_scale_factor(GObject*, GParamSpec*) {
  auto e = core::WindowEvent::of(core::WindowEvent::Kind::ScaleFactorChanged, {});
  e.scale_factor = gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
  emit(e);
}

void MainWindow::on_theme_setting(GObject*, GParamSpec*) {
  if (!theme_.update(effective_theme())) return;
  auto e = core::WindowEvent::of(core::WindowEvent::Kind::ThemeChanged, {});
  e.theme = theme_.current();
  emit(e);
}

void MainWindow::destroy() {
  if (destroyed_) return;
  gtk_window_destroy(window_.get());
  // GTK emits "destroy" only once the last reference goes, and this object holds one.
  on_destroy(GTK_WIDGET(window_.get()));
}

bool MainWindow::is_visible() const {
  return !destroyed_ && gtk_widget_get_visible(GTK_WIDGET(window_.get()));
}

gboolean MainWindow::on_close_request(GtkWindow*) {
  // The shell decides; GTK never closes a window by itself.
  if (callbacks_.close_requested) callbacks_.close_requested();
  return TRUE;
}

void MainWindow::on_destroy(GtkWidget*) {
  if (destroyed_) return;
  destroyed_ = true;
  content_ = nullptr;
  if (callbacks_.destroyed) callbacks_.destroyed();
}

}  // namespace vask::gtk4
