// SPDX-License-Identifier: MIT
#include "shell/gtk/about_dialog.h"

#include <string>

#include "shell/glib/gobject_ptr.h"
#include "shell/gtk/key_routing.h"
#include "shell/menu/about_text.h"

namespace vask::gtk {

namespace {

// Builds the about dialog from the given details and keeps at most one open per AboutDialog. While
// dialog_ is set, show only raises that window; otherwise it fills a new one, taking the logo from
// the details' own pixels, then from the parent's icons, then from GTK's default icons. dialog_ is
// a weak pointer, so it turns null when the user or the parent destroys the dialog, and both show
// and the destructor rely on that null.
glib::GObjectPtr<GdkPixbuf> pixbuf_from_icon(const menu::AboutIcon& icon) {
  // Width is widened first, so the product is taken in size_t: a 32 by 32 icon must bring 32 * 32
  // * 4 = 4096 bytes.
  const std::size_t expected = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) return nullptr;
  // g_bytes_new copies the pixels and the pixbuf holds the bytes, so the result does not depend on
  // icon staying alive.
  glib::GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  return glib::adopt_gobject(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
}

// The largest icon in the list, at most kLogoSize pixels wide.
glib::GObjectPtr<GdkPixbuf> largest_icon(GList* icons) {
  constexpr int kLogoSize = 128;
  GdkPixbuf* best = nullptr;
  for (GList* l = icons; l; l = l->next) {
    auto* icon = GDK_PIXBUF(l->data);
    // The strict comparison keeps the first of several equally wide icons.
    if (!best || gdk_pixbuf_get_width(icon) > gdk_pixbuf_get_width(best)) best = icon;
  }
  if (!best) return nullptr;
  const int width = gdk_pixbuf_get_width(best);
  // The list only lends its icons, so the result takes a reference of its own.
  if (width <= kLogoSize) return glib::ref_gobject(best);
  // Multiplying before dividing keeps the proportions in integers: 256 by 192 gives 192 * 128 /
  // 256 = 96.
  const int height = gdk_pixbuf_get_height(best) * kLogoSize / width;
  return glib::adopt_gobject(gdk_pixbuf_scale_simple(best, kLogoSize, height, GDK_INTERP_BILINEAR));
}

}  // namespace

AboutDialog::~AboutDialog() {
  if (!dialog_) return;
  GtkWidget* dialog = dialog_;
  // The weak pointer holds the address of this object's member, so it must go before the object
  // does.
  g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog_));
  dialog_ = nullptr;
  gtk_widget_destroy(dialog);
}

void AboutDialog::show(GtkApplication* app, GtkWindow* parent, const menu::AboutDetails& details) {
  if (dialog_) {
    gtk_window_present(GTK_WINDOW(dialog_));
    return;
  }
  // A new toplevel belongs to GTK's list of toplevels until it is destroyed.
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(gtk_about_dialog_new());
  const char* fallback_name = g_get_application_name();
  gtk_about_dialog_set_program_name(
      about, details.name ? details.name->c_str() : (fallback_name ? fallback_name : ""));
  std::string version = menu::about_version_text(details);
  if (!version.empty()) gtk_about_dialog_set_version(about, version.c_str());
  if (details.copyright) gtk_about_dialog_set_copyright(about, details.copyright->c_str());
  if (details.credits) gtk_about_dialog_set_comments(about, details.credits->c_str());

  glib::GObjectPtr<GdkPixbuf> logo;
  if (details.icon) logo = pixbuf_from_icon(*details.icon);
  if (!logo && parent) logo = largest_icon(glib::GListPtr(gtk_window_get_icon_list(parent)).get());
  if (!logo) logo = largest_icon(glib::GListPtr(gtk_window_get_default_icon_list()).get());
  if (logo) {
    gtk_about_dialog_set_logo(about, logo.get());
    gtk_window_set_icon(GTK_WINDOW(about), logo.get());
  }

  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(about), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(about), TRUE);
  }
  // Any response, closing included, destroys the dialog, which also clears dialog_.
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  if (app) {
    gtk_window_set_application(GTK_WINDOW(about), app);
    route_keys_page_first(GTK_WINDOW(about));
  }

  dialog_ = GTK_WIDGET(about);
  g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
  gtk_window_present(GTK_WINDOW(about));
}

}  // namespace vask::gtk
