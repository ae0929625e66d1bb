// SPDX-License-Identifier: MIT
// A top-level window of the shell: the native window, its geometry rules and its content.
#pragma once

#include <gtk/gtk.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/core/configuration.h"
#include "shell/core/fullscreen.h"
#include "shell/core/run_events.h"
#include "shell/core/window_description.h"
#include "shell/glib/signal_connection.h"
#include "shell/gtk/find_bar.h"
#include "shell/gtk/full_screen_menu.h"
#include "shell/gtk/key_routing.h"

namespace vask::gtk {

class MainWindow {
 public:
  struct Callbacks {
    std::function<void()> close_requested;  // window manager close
    std::function<void()> destroyed;        // the native window is gone
    // Resized, moved, focused, unfocused, scale factor and theme changes.
    std::function<void(const core::WindowEvent&)> window_event;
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

  // Puts the web view's widget into the window, filling the content area; a web view gets the
  // keys first.
  void set_content(GtkWidget* content);

  void show_and_present();
  void destroy();
  bool is_visible() const;

  // Applies a minimum content size (the area under the menu bar); a window that is smaller at
  // that moment grows at once, keeping its top edge.
  void set_min_size(const core::LogicalSize& size);

 private:
  MainWindow(GtkWindow* window, std::string label, Callbacks callbacks);
  gboolean on_delete_event(GtkWidget*, GdkEvent*);
  void on_destroy(GtkWidget*);
  gboolean on_configure(GtkWidget*, GdkEventConfigure*);
  gboolean on_window_state(GtkWidget*, GdkEventWindowState*);
  gboolean on_focus_in(GtkWidget*, GdkEvent*);
  gboolean on_focus_out(GtkWidget*, GdkEvent*);
  void on_scale_factor(GObject*, GParamSpec*);
  void on_theme_setting(GObject*, GParamSpec*);

  // Height of the menu bar the window shows above its content; 0 without one.
  int menu_bar_height() const;
  void emit(core::WindowEvent event);
  void report_resize_and_move();
  core::Theme effective_theme() const;

  GtkWindow* window_;  // owned by GTK's toplevel list; we hold a reference until destroyed
  std::string label_;
  Callbacks callbacks_;
  GtkWidget* content_ = nullptr;
  GdkPixbuf* icon_ = nullptr;     // owned
  GtkWidget* overlay_ = nullptr;  // the window's child: the content, with the full-screen bar
  std::unique_ptr<FullScreenMenu> full_screen_menu_;
  std::unique_ptr<KeyRouter> keys_;
  std::unique_ptr<FindBar> find_bar_;
  bool destroyed_ = false;
  bool centre_on_first_show_ = false;
  core::FullscreenTracker fullscreen_;
  core::ThemeTracker<core::Theme> theme_{core::Theme::Light};
  int last_width_ = -1, last_height_ = -1, last_x_ = INT32_MIN, last_y_ = INT32_MIN;
  GtkSettings* settings_ = nullptr;      // borrowed: the screen's settings outlive the window
  glib::SignalConnections connections_;  // to the window and the settings
};

}  // namespace vask::gtk
