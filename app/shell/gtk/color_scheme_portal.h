// SPDX-License-Identifier: MIT
// Follows the desktop's dark or light style from the settings portal (what GNOME's and KDE's
// style switch sets, and what GTK 3 does not read itself) by setting the toolkit's prefer-dark
// setting, which the window's widgets and the web view's pages follow.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

#include "shell/gtk/gobject_ptr.h"

namespace vask::gtk {

class ColorSchemePortal {
 public:
  // Reads the portal's preference now and follows its changes; without a session bus or a
  // portal the toolkit's own settings stay.
  static std::unique_ptr<ColorSchemePortal> follow(GtkSettings* settings);
  ~ColorSchemePortal();
  ColorSchemePortal(const ColorSchemePortal&) = delete;
  ColorSchemePortal& operator=(const ColorSchemePortal&) = delete;

 private:
  explicit ColorSchemePortal(GtkSettings* settings);

  static void on_signal(GDBusProxy*, const char* sender, const char* signal, GVariant* parameters,
                        gpointer self);
  void apply(GVariant* value);

  GObjectPtr<GtkSettings> settings_;
  bool toolkit_default_ = false;
  GObjectPtr<GDBusProxy> proxy_;
  gulong signal_handler_ = 0;
};

}  // namespace vask::gtk
