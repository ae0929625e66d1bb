// SPDX-License-Identifier: MIT
// A top-level window of the shell: the native window, its geometry rules and its content.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/core/configuration.h"
#include "shell/core/fullscreen.h"
#include "shell/core/run_events.h"
#include "shell/core/window_description.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk4 {

class FrameCentring;

class MainWindow {
 public:
  struct Callbacks {
    std::function<void()> close_requested;  // window manager close
    std::function<void()> destroyed;        // the native window is gone
    // Resized, focused, unfocused, scale factor and theme changes.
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
  GtkWindow* gtk_window() const { return window_.get(); }

  // Puts the web view's widget into the window, filling the content area.
  void set_content(GtkWidget* content);
  // The layer over the content (the content is its child): bars laid over the page go here.
  GtkOverlay* overlay() const { return GTK_OVERLAY(overlay_); }
  // A bar above the content (the menu bar); nullptr takes it away. The content keeps its size.
  void set_top_bar(GtkWidget* bar);
  // Told when the window enters (true) or leaves (false) full screen.
  void on_full_screen(std::function<void(bool entered)> listener);

  void show_and_present();
  void destroy();
  bool is_visible() const;
  bool is_full_screen() const;
  void set_full_screen(bool full_screen);

  // Applies a minimum content size (the area under the top bar); a window that is smaller at
  // that moment grows at once, keeping its top edge.
  void set_min_size(const core::LogicalSize& size);

 private:
  MainWindow(GtkWindow* window, std::string label, Callbacks callbacks);
  gboolean on_close_request(GtkWindow*);
  void on_destroy(GtkWidget*);
  void on_realize(GtkWidget*);
  void on_surface_layout(GdkSurface*, int width, int height);
  void on_toplevel_state(GObject*, GParamSpec*);
  void on_active(GObject*, GParamSpec*);
  void on_scale_factor(GObject*, GParamSpec*);
  void on_theme_setting(GObject*, GParamSpec*);

  // Height of the bar the window shows above its content; 0 without one.
  int top_bar_height() const;
  void emit(core::WindowEvent event);
  void report_resize();
  core::Theme effective_theme() const;

  glib::GObjectPtr<GtkWindow> window_;  // our reference; GTK's goes when it is destroyed
  std::string label_;
  Callbacks callbacks_;
  GtkWidget* box_ = nullptr;      // the window's child: the top bar, then the overlay
  GtkWidget* overlay_ = nullptr;  // owned by box_: the content, with what is laid over it
  GtkWidget* content_ = nullptr;
  GtkWidget* top_bar_ = nullptr;
  std::function<void(bool)> full_screen_listener_;
  std::unique_ptr<FrameCentring> centring_;
  bool centre_on_first_show_ = false;
  bool destroyed_ = false;
  core::FullscreenTracker fullscreen_;
  core::ThemeTracker<core::Theme> theme_{core::Theme::Light};
  int inner_width_ = 0, inner_height_ = 0;  // the content's default size
  int last_width_ = -1, last_height_ = -1;
  glib::GObjectPtr<GtkSettings> settings_;
  glib::SignalConnections signals_;
  glib::SignalConnections surface_signals_;
};

}  // namespace vask::gtk4
