// SPDX-License-Identifier: MIT
#include "shell/gtk/main_window.h"

#include <algorithm>
#include <string>
#include <utility>

#include "shell/gtk/find_web_view.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/tab_wrap.h"
#include "shell/gtk/window_centring.h"

namespace vask::gtk {

std::unique_ptr<MainWindow> MainWindow::create(GtkApplication* app,
                                               const core::WindowDescription& description,
                                               const std::optional<core::Icon>& icon,
                                               Callbacks callbacks) {
  GtkWidget* widget = gtk_application_window_new(app);
  if (!widget) return nullptr;
  GtkWindow* window = GTK_WINDOW(widget);
  // Keep the window alive while we hold a handle; GTK drops its own reference on destroy.
  g_object_ref_sink(window);
  std::unique_ptr<MainWindow> self(new MainWindow(window, description.label, std::move(callbacks)));

  gtk_window_set_title(window, description.title.c_str());
  if (description.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  self->centre_on_first_show_ = description.center;
  gtk_window_set_resizable(window, description.resizable);
  gtk_window_set_decorated(window, description.decorations);
  gtk_window_set_keep_above(window, FALSE);
  gtk_window_set_keep_below(window, FALSE);

  // The window makes its menu bar when it is realized. The sizes are the content area's, under
  // the menu bar, so the window's own sizes add its height; setting them before the window is
  // shown lets it be placed by its real size.
  gtk_widget_realize(widget);
  const int bar = self->menu_bar_height();
  gtk_window_set_default_size(window, static_cast<int>(description.inner_size.width),
                              static_cast<int>(description.inner_size.height) + bar);

  if (icon && icon->width > 0 && icon->height > 0) {
    // The pixels are a constant of the program, so the pixbuf can borrow them.
    self->icon_ = gdk_pixbuf_new_from_data(
        icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
        static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr);
    gtk_window_set_icon(window, self->icon_);
  }

  self->overlay_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(window), self->overlay_);
  gtk_widget_show(self->overlay_);
  if (description.min_inner_size) self->set_min_size(*description.min_inner_size);
  self->full_screen_menu_ = std::make_unique<FullScreenMenu>(window, GTK_OVERLAY(self->overlay_));
  self->keys_ = std::make_unique<KeyRouter>(
      window,
      [menu = self->full_screen_menu_.get()](GdkEventKey* event) {
        // Shown, the bar is there for the window's own handling of the key: not taken.
        menu->show_for_menu_key(event);
        return false;
      },
      [app](const GdkEventKey* event) { return page_role(app, event); });
  auto& connections = self->connections_;
  connections.connect<&MainWindow::on_delete_event>(window, "delete-event", self.get());
  connections.connect<&MainWindow::on_destroy>(window, "destroy", self.get());
  connections.connect<&MainWindow::on_configure>(window, "configure-event", self.get());
  connections.connect<&MainWindow::on_window_state>(window, "window-state-event", self.get());
  connections.connect<&MainWindow::on_focus_in>(window, "focus-in-event", self.get());
  connections.connect<&MainWindow::on_focus_out>(window, "focus-out-event", self.get());
  connections.connect<&MainWindow::on_scale_factor>(window, "notify::scale-factor", self.get());

  // With no theme of its own the window follows the desktop's light or dark appearance.
  self->settings_ = gtk_settings_get_default();
  if (self->settings_) {
    self->theme_ = core::ThemeTracker<core::Theme>(self->effective_theme());
    connections.connect<&MainWindow::on_theme_setting>(
        self->settings_, "notify::gtk-application-prefer-dark-theme", self.get());
    connections.connect<&MainWindow::on_theme_setting>(self->settings_, "notify::gtk-theme-name",
                                                       self.get());
  }
  return self;
}

MainWindow::MainWindow(GtkWindow* window, std::string label, Callbacks callbacks)
    : window_(window), label_(std::move(label)), callbacks_(std::move(callbacks)) {}

MainWindow::~MainWindow() {
  find_bar_.reset();
  keys_.reset();
  full_screen_menu_.reset();
  connections_.disconnect_all();
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
  if (icon_) g_object_unref(icon_);
}

void MainWindow::set_content(GtkWidget* content) {
  content_ = content;
  gtk_container_add(GTK_CONTAINER(overlay_), content);
  gtk_widget_show(content);
  // The content is the web view, or a container that holds it.
  if (WebKitWebView* view = find_web_view(content)) {
    keys_->watch(view);
    keep_tab_in_page(window_, view);
    find_bar_ = std::make_unique<FindBar>(window_, GTK_OVERLAY(overlay_), view);
  }
}

void MainWindow::show_and_present() {
  // GTK would centre the client area, leaving the frame below the middle.
  if (std::exchange(centre_on_first_show_, false)) centre_frame(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
  // A window created on a display whose scale is not 1 says so at once.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  if (scale != 1) on_scale_factor(nullptr, nullptr);
}

int MainWindow::menu_bar_height() const {
  // The window's own menu bar is a direct child beside the content.
  GtkWidget* bar = nullptr;
  // gtk_container_forall also visits internal children, which gtk_container_foreach would leave
  // out.
  gtk_container_forall(
      GTK_CONTAINER(window_),
      [](GtkWidget* child, gpointer found) {
        if (GTK_IS_MENU_BAR(child)) *static_cast<GtkWidget**>(found) = child;
      },
      &bar);
  // A missing or hidden bar counts as 0, so sizes built on this value are then the content's
  // alone.
  if (!bar || !gtk_widget_get_visible(bar)) return 0;
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height_for_width(bar, width, &minimum, &natural);
  return minimum;
}

void MainWindow::set_min_size(const core::LogicalSize& size) {
  // A size request on the content area, not geometry hints: GTK then adds whatever it puts
  // around the content (menu bar, its own title bar and shadows when it draws the decorations)
  // to the window's minimum, on every display server. Hints would be taken as the window's
  // size and lose the title bar and shadows with client-side decorations.
  const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
  gtk_widget_set_size_request(overlay_, width, height);
  // A window that is smaller at this moment grows at once, keeping its top edge.
  int window_width = 0, window_height = 0;
  gtk_window_get_size(window_, &window_width, &window_height);
  const int bar = menu_bar_height();
  if (window_width < width || window_height < height + bar)
    gtk_window_resize(window_, std::max(window_width, width),
                      std::max(window_height, height + bar));
}

// Fills in the label for every event, which is why some handlers build theirs with an empty one.
// Once the window is destroyed nothing more is sent.
void MainWindow::emit(core::WindowEvent event) {
  event.label = label_;
  if (!destroyed_ && callbacks_.window_event) callbacks_.window_event(event);
}

// Sends both events whether or not anything changed, and leaves the last_ fields alone, so a
// configure event that follows may report the same values again.
void MainWindow::report_resize_and_move() {
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window_, &width, &height);
  gtk_window_get_position(window_, &x, &y);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  auto resized = core::WindowEvent::of(core::WindowEvent::Kind::Resized, label_);
  // Events carry physical pixels while GTK works in logical ones: 800x600 at scale 2 is reported
  // as 1600x1200.
  resized.size = {width * scale, height * scale};
  emit(resized);
  auto moved = core::WindowEvent::of(core::WindowEvent::Kind::Moved, label_);
  moved.position = {x * scale, y * scale};
  emit(moved);
}

// Needs settings_ to be set; create calls it and connects its handlers only in that case.
core::Theme MainWindow::effective_theme() const {
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  bool dark = prefer_dark;
  if (theme_name) {
    std::string name(theme_name);
    g_free(theme_name);
    // Lowercasing lets a name such as "Example-Dark" match the "-dark" ending. Either the
    // preference or the name is enough for dark, and a name with "dark" elsewhere, as in
    // "darkroom", does not count.
    for (auto& c : name) c = static_cast<char>(g_ascii_tolower(c));
    dark = dark || name.ends_with("-dark") || name.ends_with(":dark");
  }
  return dark ? core::Theme::Dark : core::Theme::Light;
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure* event) {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  if (event->width != last_width_ || event->height != last_height_) {
    last_width_ = event->width;
    last_height_ = event->height;
    auto e = core::WindowEvent::of(core::WindowEvent::Kind::Resized, label_);
    e.size = {event->width * scale, event->height * scale};
    emit(e);
  }
  if (event->x != last_x_ || event->y != last_y_) {
    last_x_ = event->x;
    last_y_ = event->y;
    auto e = core::WindowEvent::of(core::WindowEvent::Kind::Moved, label_);
    e.position = {event->x * scale, event->y * scale};
    emit(e);
  }
  return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event) {
  const bool fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  const bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  auto change = fullscreen_.update(fullscreen, maximized);
  if (change.entered || change.left) {
    // The window's menu bar goes away in full screen, where the page gets the whole screen
    // and the bar is laid over it on demand, and comes back after.
    if (GTK_IS_APPLICATION_WINDOW(window_))
      gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), change.left);
    full_screen_menu_->set_full_screen(change.entered);
    if (change.left && content_) gtk_widget_grab_focus(content_);
    if (change.restore_maximized) {
      // Some window managers re-maximise by themselves; check again once the state settled.
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer data) -> gboolean {
            auto* window = static_cast<GtkWindow*>(data);
            if (gtk_widget_get_realized(GTK_WIDGET(window)) && !gtk_window_is_maximized(window))
              gtk_window_maximize(window);
            return G_SOURCE_REMOVE;
          },
          g_object_ref(window_), g_object_unref);
    }
    report_resize_and_move();
  }
  return FALSE;
}

gboolean MainWindow::on_focus_in(GtkWidget*, GdkEvent*) {
  emit(core::WindowEvent::of(core::WindowEvent::Kind::Focused, {}));
  return FALSE;
}

gboolean MainWindow::on_focus_out(GtkWidget*, GdkEvent*) {
  emit(core::WindowEvent::of(core::WindowEvent::Kind::Unfocused, {}));
  return FALSE;
}

void MainWindow::on_scale_factor(GObject*, GParamSpec*) {
  auto e = core::WindowEvent::of(core::WindowEvent::Kind::ScaleFactorChanged, {});
  e.scale_factor = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  emit(e);
}

void MainWindow::on_theme_setting(GObject*, GParamSpec*) {
  if (!theme_.update(effective_theme())) return;
  auto e = core::WindowEvent::of(core::WindowEvent::Kind::ThemeChanged, {});
  e.theme = theme_.current();
  emit(e);
}

// GTK emits "destroy" during this call, so on_destroy and the destroyed callback have run by the
// time it returns. The object itself remains and can be asked is_visible, which is then false.
void MainWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
}

bool MainWindow::is_visible() const {
  return !destroyed_ && gtk_widget_get_visible(GTK_WIDGET(window_));
}

gboolean MainWindow::on_delete_event(GtkWidget*, GdkEvent*) {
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

}  // namespace vask::gtk
