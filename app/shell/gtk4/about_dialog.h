// SPDX-License-Identifier: MIT
// The About panel.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "shell/core/configuration.h"
#include "shell/glib/signal_connection.h"
#include "shell/menu/model.h"

namespace vask::gtk4 {

// Shows at most one About dialog at a time; a second request brings the open one forward.
// Main thread only.
class AboutDialog {
 public:
  // window_icon: the program's own pixels, which GTK 4 windows do not carry (they name icons).
  explicit AboutDialog(std::optional<core::Icon> window_icon = std::nullopt)
      : window_icon_(window_icon) {}
  ~AboutDialog();  // closes a dialog that is still open
  AboutDialog(const AboutDialog&) = delete;
  AboutDialog& operator=(const AboutDialog&) = delete;

  // Shows name, version, copyright, credits and icon from `details` (those present). Without an
  // icon of its own it shows the window icon given above, else the parent's named icon, else
  // the default one. Authors,
  // comments, license and website are left out: the panel names the program and its version,
  // nothing more. The dialog belongs to `app`, so the menu's shortcuts work while it has the
  // focus, after the focused widget's own keys.
  void show(GtkApplication* app, GtkWindow* parent, const menu::AboutDetails& details);

  // The open dialog, or null.
  GtkWidget* widget() const { return dialog_; }

 private:
  void on_destroy(GtkWidget*);

  std::optional<core::Icon> window_icon_;  // pixels the program keeps for its whole run
  GtkWidget* dialog_ = nullptr;            // GTK owns the toplevel; cleared when it is destroyed
  glib::SignalConnection destroyed_;
};

}  // namespace vask::gtk4
