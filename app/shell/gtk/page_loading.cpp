// SPDX-License-Identifier: MIT
#include "shell/gtk/page_loading.h"

#include "shell/core/load_retry.h"
#include "shell/core/translate.h"

namespace vask::gtk {
namespace {

// The error this engine reports for a load a plug-in or media element takes over.
namespace e = core::load_errors;
// Places a web view in an overlay with a thin progress line along its top edge. The loading
// tracker drives the line through two callbacks, one that sets the fraction and shows it and one
// that hides it, while focus given to the overlay is passed on to the page. The assertion stops
// the build if the error number kept in core differs from WebKit's.
static_assert(e::kWebKitPluginWillHandleLoad == WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);

constexpr const char* kLineCss =
    "progressbar.page-loading trough, progressbar.page-loading progress {"
    "  min-height: 3px; border: none; border-radius: 0; margin: 0; padding: 0; }"
    "progressbar.page-loading trough { background: transparent; box-shadow: none; }";

GtkWidget* new_progress_line() {
  GtkWidget* line = gtk_progress_bar_new();
  gtk_widget_set_halign(line, GTK_ALIGN_FILL);
  gtk_widget_set_valign(line, GTK_ALIGN_START);
  gtk_widget_set_can_focus(line, FALSE);
  GtkStyleContext* style = gtk_widget_get_style_context(line);
  gtk_style_context_add_class(style, "page-loading");
  // The style context takes its own reference to the provider, so this one may go at the end of
  // the function.
  auto css = glib::adopt_gobject(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kLineCss, -1, nullptr);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Keeps a gtk_widget_show_all on a parent from revealing the line while nothing is loading.
  gtk_widget_set_no_show_all(line, TRUE);
  atk_object_set_name(gtk_widget_get_accessible(line), core::translate("Page loading progress"));
  return line;
}

}  // namespace

PageLoading::PageLoading(WebKitWebView* view) : view_(view) {
  overlay_ = glib::adopt_gobject(gtk_overlay_new());
  GtkOverlay* overlay = GTK_OVERLAY(overlay_.get());
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  line_ = new_progress_line();
  gtk_overlay_add_overlay(overlay, line_);
  gtk_overlay_set_overlay_pass_through(overlay, line_, TRUE);  // clicks go to the page
  // The window focuses its content; the overlay cannot take the focus, the page can.
  connections_.connect<&PageLoading::on_overlay_focus>(overlay, "grab-focus", this);
  // Created last, since its callbacks use line_. They also capture this, so the object must stay
  // in place for as long as they can be called.
  loading_ = std::make_unique<webkit::PageLoading>(
      view, webkit::PageLoading::ProgressLine{[this](double fraction) {
                                                gtk_progress_bar_set_fraction(
                                                    GTK_PROGRESS_BAR(line_), fraction);
                                                gtk_widget_show(line_);
                                              },
                                              [this] { gtk_widget_hide(line_); }});
}

void PageLoading::on_overlay_focus(GtkWidget*) { gtk_widget_grab_focus(GTK_WIDGET(view_)); }

}  // namespace vask::gtk
