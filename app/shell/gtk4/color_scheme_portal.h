// SPDX-License-Identifier: MIT
// Follows the desktop's dark or light style from the settings portal (what GNOME's and KDE's
// style switch sets, and what this GTK does not read itself) by setting the toolkit's prefer-dark
// setting, which the window's widgets and the web view's pages follow.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk4 {

class ColorSchemePortal {
 public:
  // Asks the portal for its preference without waiting for the answer and follows its changes;
  // without a session bus or a portal the toolkit's own settings stay.
  static std::unique_ptr<ColorSchemePortal> follow(GtkSettings* settings);
  ~ColorSchemePortal();
  ColorSchemePortal(const ColorSchemePortal&) = delete;
  ColorSchemePortal& operator=(const ColorSchemePortal&) = delete;

  // Runs ready on the main loop once the first answer is in (or there is none to wait for), or
  // after bound_ms, whichever comes first; at once when that is so already. An answer that comes
  // later is still applied, as a change.
  void when_known(std::function<void()> ready, unsigned bound_ms);

 private:
  explicit ColorSchemePortal(GtkSettings* settings);

  static void on_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_started(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_proxy(GObject*, GAsyncResult* result, gpointer self);
  static void on_reply(GObject* proxy, GAsyncResult* result, gpointer self);
  void on_signal(GDBusProxy*, const char* sender, const char* signal, GVariant* parameters);
  void read(const char* method);
  void apply(GVariant* value);
  void settle();

  glib::GObjectPtr<GtkSettings> settings_;
  bool toolkit_default_ = false;
  glib::GObjectPtr<GCancellable> cancellable_;
  glib::GObjectPtr<GDBusConnection> bus_;
  glib::GObjectPtr<GDBusProxy> proxy_;
  glib::SignalConnection changes_;
  bool asked_read_ = false;  // the old method after the new one was unknown
  bool known_ = false;
  std::vector<std::function<void()>> waiting_;
  guint bound_source_ = 0;
};

}  // namespace vask::gtk4
