// SPDX-License-Identifier: MIT
#include "shell/gtk4/page_loading.h"

#include "shell/core/load_retry.h"
#include "shell/core/translate.h"

namespace vask::gtk4 {
namespace {

// The error this engine reports for a load a plug-in or media element takes over.
namespace e = core::load_errors;
static_assert(e::kWebKitMediaWillHandleLoad == WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD);

constexpr const char* kLineCss =
    "progressbar.page-loading trough, progressbar.page-loading progress {"
    "  min-height: 3px; border: none; border-radius: 0; margin: 0; padding: 0; }"
    "progressbar.page-loading trough { background: transparent; box-shadow: none; }";

GtkWidget* new_progress_line() {
  GtkWidget* line = gtk_progress_bar_new();
  gtk_widget_set_halign(line, GTK_ALIGN_FILL);
  gtk_widget_set_valign(line, GTK_ALIGN_START);
  gtk_widget_set_focusable(line, FALSE);
  gtk_widget_set_can_target(line, FALSE);  // clicks go to the page
  gtk_widget_add_css_class(line, "page-loading");
  auto css = glib::adopt_gobject(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kLineCss, -1);
  gtk_style_context_add_provider(gtk_widget_get_style_context(line), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Hidden by its opacity, not its visibility: GTK 4 leaves a hidden widget out of the
  // accessibility tree, and assistive technology should find the named line while idle too.
  gtk_widget_set_opacity(line, 0);
  gtk_accessible_update_property(GTK_ACCESSIBLE(line), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 core::translate("Page loading progress"), -1);
  return line;
}

}  // namespace

PageLoading::PageLoading(WebKitWebView* view) : view_(view) {
  overlay_ = glib::adopt_gobject(gtk_overlay_new());
  GtkOverlay* overlay = GTK_OVERLAY(overlay_.get());
  gtk_overlay_set_child(overlay, GTK_WIDGET(view));
  line_ = new_progress_line();
  gtk_overlay_add_overlay(overlay, line_);
  loading_ = std::make_unique<webkit::PageLoading>(
      view, webkit::PageLoading::ProgressLine{[this](double fraction) {
                                                gtk_progress_bar_set_fraction(
                                                    GTK_PROGRESS_BAR(line_), fraction);
                                                gtk_widget_set_opacity(line_, 1);
                                              },
                                              [this] { gtk_widget_set_opacity(line_, 0); }});
}

}  // namespace vask::gtk4
