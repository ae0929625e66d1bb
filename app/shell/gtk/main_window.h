// A top-level window of the shell: the native window, its geometry rules and its content.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/core/configuration.h"
#include "shell/core/window_description.h"

namespace vask::gtk {

class MainWindow {
 public:
  struct Callbacks {
    std::function<void()> close_requested;  // window manager close
    std::function<void()> destroyed;        // the native window is gone
  };

  // Creates the native window (not yet shown). Nothing when GTK cannot make one.
  static std::unique_ptr<MainWindow> create(GtkApplication* app,
                                            const core::WindowDescription& description,
                                            const std::optional<core::Icon>& icon,
                                            Callbacks callbacks);
  ~MainWindow();

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }

  // Puts the web view's widget into the window, filling the content area.
  void set_content(GtkWidget* content);
  GtkWidget* content() const { return content_; }

  void show_and_present();
  void destroy();
  bool is_visible() const;

 private:
  MainWindow(GtkWindow* window, std::string label, Callbacks callbacks);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  GtkWindow* window_;  // owned by GTK's toplevel list; we hold a reference until destroyed
  std::string label_;
  Callbacks callbacks_;
  GtkWidget* content_ = nullptr;
  GdkPixbuf* icon_ = nullptr;  // owned
  bool destroyed_ = false;
};

}  // namespace vask::gtk
