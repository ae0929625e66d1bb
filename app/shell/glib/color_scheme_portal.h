// SPDX-License-Identifier: MIT
// Follows the desktop's dark or light style from the settings portal (what GNOME's and KDE's
// style switch sets, and what neither GTK 3 nor GTK 4.8 reads itself) by setting the toolkit's
// prefer-dark setting (the GtkSettings of either, passed as a GObject), which the window's
// widgets and the web view's pages follow.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <vector>

#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"

namespace vask::glib {

class ColorSchemePortal {
 public:
  // Asks the portal for its preference without waiting for the answer and follows its changes;
  // without a session bus or a portal the toolkit's own settings stay.
  static std::unique_ptr<ColorSchemePortal> follow(GObject* settings);
  ~ColorSchemePortal();
  ColorSchemePortal(const ColorSchemePortal&) = delete;
  ColorSchemePortal& operator=(const ColorSchemePortal&) = delete;

  // Runs ready on the main loop once the first answer is in (or there is none to wait for), or
  // after bound_ms, whichever comes first; at once when that is so already. An answer that comes
  // later is still applied, as a change.
  void when_known(std::function<void()> ready, unsigned bound_ms);

 private:
  explicit ColorSchemePortal(GObject* settings);

  static void on_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_started(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_proxy(GObject*, GAsyncResult* result, gpointer self);
  static void on_reply(GObject* proxy, GAsyncResult* result, gpointer self);
  void on_signal(GDBusProxy*, const char* sender, const char* signal, GVariant* parameters);
  void read(const char* method);
  void apply(GVariant* value);
  void settle();

  GObjectPtr<GObject> settings_;
  bool toolkit_default_ = false;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GDBusProxy> proxy_;
  SignalConnection changes_;
  bool asked_read_ = false;  // the old method after the new one was unknown
  bool known_ = false;
  std::vector<std::function<void()>> waiting_;
  guint bound_source_ = 0;
};

}  // namespace vask::glib
