// SPDX-License-Identifier: MIT
#include "shell/gtk4/about_dialog.h"

#include <cstdint>
#include <string>

#include "shell/glib/gobject_ptr.h"
#include "shell/gtk4/dialog_window.h"
#include "shell/menu/about_text.h"

namespace vask::gtk4 {

namespace {

// Rows of width * 4 bytes, not premultiplied; null when the size does not match the pixels.
glib::GObjectPtr<GdkTexture> texture_from_rgba(const std::uint8_t* rgba, std::size_t size,
                                               std::uint32_t width, std::uint32_t height) {
  // A 32 by 16 picture needs 32 * 16 * 4 = 2048 bytes. The product is worked out in std::size_t,
  // as 32 bits could wrap for large sizes.
  const std::size_t expected = std::size_t{width} * height * 4;
  if (width == 0 || height == 0 || size != expected) return nullptr;
  // g_bytes_new copies the pixels, so the texture does not depend on the caller's buffer.
  glib::GBytesPtr bytes(g_bytes_new(rgba, size));
  return glib::adopt_gobject(gdk_memory_texture_new(static_cast<int>(width),
                                                    static_cast<int>(height), GDK_MEMORY_R8G8B8A8,
                                                    bytes.get(), std::size_t{width} * 4));
}

}  // namespace

// Disconnects before destroying, so that on_destroy does not run on an object that is going away.
AboutDialog::~AboutDialog() {
  if (!dialog_) return;
  GtkWidget* dialog = dialog_;
  destroyed_.disconnect();
  dialog_ = nullptr;
  gtk_window_destroy(GTK_WINDOW(dialog));
}

// Runs when something other than the destructor ends the dialog, such as the user closing it, so
// that the next show builds a new one.
void AboutDialog::on_destroy(GtkWidget*) {
  dialog_ = nullptr;
  destroyed_.disconnect();
}

void AboutDialog::show(GtkApplication* app, GtkWindow* parent, const menu::AboutDetails& details) {
  // An open dialog keeps the texts it was built with; the new details are not applied to it.
  if (dialog_) {
    gtk_window_present(GTK_WINDOW(dialog_));
    return;
  }
  // A new toplevel belongs to GTK's list of toplevels until it is destroyed.
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(gtk_about_dialog_new());
  // g_get_application_name may return null, hence the empty string as the last resort.
  const char* fallback_name = g_get_application_name();
  gtk_about_dialog_set_program_name(
      about, details.name ? details.name->c_str() : (fallback_name ? fallback_name : ""));
  std::string version = menu::about_version_text(details);
  if (!version.empty()) gtk_about_dialog_set_version(about, version.c_str());
  if (details.copyright) gtk_about_dialog_set_copyright(about, details.copyright->c_str());
  if (details.credits) gtk_about_dialog_set_comments(about, details.credits->c_str());

  // GTK 4 windows carry icon names, not pictures: the details' own icon and the program's window
  // icon are pictures, the parent's and the default one are names.
  glib::GObjectPtr<GdkTexture> logo;
  if (details.icon)
    logo = texture_from_rgba(details.icon->rgba.data(), details.icon->rgba.size(),
                             details.icon->width, details.icon->height);
  // Reached also when the details have an icon whose size did not match its pixels.
  if (!logo && window_icon_)
    logo = texture_from_rgba(window_icon_->rgba.data(), window_icon_->rgba.size(),
                             window_icon_->width, window_icon_->height);
  const char* icon_name = parent != nullptr ? gtk_window_get_icon_name(parent) : nullptr;
  if (icon_name == nullptr) icon_name = gtk_window_get_default_icon_name();
  if (logo)
    gtk_about_dialog_set_logo(about, GDK_PAINTABLE(logo.get()));
  else if (icon_name != nullptr)
    gtk_about_dialog_set_logo_icon_name(about, icon_name);
  // The name serves the window itself, even where the logo came from pixels.
  if (icon_name != nullptr) gtk_window_set_icon_name(GTK_WINDOW(about), icon_name);

  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(about), parent);
    // When the parent goes, GTK destroys this dialog too, and on_destroy then clears dialog_.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(about), TRUE);
  }
  join_application(GTK_WINDOW(about), app);

  dialog_ = GTK_WIDGET(about);
  destroyed_ = glib::SignalConnection::connect<&AboutDialog::on_destroy>(dialog_, "destroy", this);
  gtk_window_present(GTK_WINDOW(about));
}

}  // namespace vask::gtk4
