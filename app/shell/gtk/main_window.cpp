#include "shell/gtk/main_window.h"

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
  gtk_window_set_default_size(window, static_cast<int>(description.inner_size.width),
                              static_cast<int>(description.inner_size.height));
  if (description.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(description.min_inner_size->width);
    hints.min_height = static_cast<int>(description.min_inner_size->height);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (description.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, description.resizable);
  gtk_window_set_decorated(window, description.decorations);
  gtk_window_set_keep_above(window, FALSE);
  gtk_window_set_keep_below(window, FALSE);

  if (icon && icon->width > 0 && icon->height > 0) {
    // The pixels are a constant of the program, so the pixbuf can borrow them.
    self->icon_ = gdk_pixbuf_new_from_data(
        icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
        static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr);
    gtk_window_set_icon(window, self->icon_);
  }

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), self.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());
  return self;
}

MainWindow::MainWindow(GtkWindow* window, std::string label, Callbacks callbacks)
    : window_(window), label_(std::move(label)), callbacks_(std::move(callbacks)) {}

MainWindow::~MainWindow() {
  g_signal_handlers_disconnect_by_data(window_, this);
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
  if (icon_) g_object_unref(icon_);
}

void MainWindow::set_content(GtkWidget* content) {
  content_ = content;
  gtk_container_add(GTK_CONTAINER(window_), content);
  gtk_widget_show(content);
}

void MainWindow::show_and_present() {
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}

void MainWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
}

bool MainWindow::is_visible() const {
  return !destroyed_ && gtk_widget_get_visible(GTK_WIDGET(window_));
}

gboolean MainWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  // The shell decides; GTK never closes a window by itself.
  auto* window = static_cast<MainWindow*>(self);
  if (window->callbacks_.close_requested) window->callbacks_.close_requested();
  return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (window->destroyed_) return;
  window->destroyed_ = true;
  window->content_ = nullptr;
  if (window->callbacks_.destroyed) window->callbacks_.destroyed();
}

}  // namespace vask::gtk
