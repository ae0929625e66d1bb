// SPDX-License-Identifier: MIT
// The progress line over the page while a main-frame load is under way, and the rest of what the
// user sees of a load (retries, the client's own waiting page, crash reloads) in
// webkit::PageLoading.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"
#include "shell/webkit/page_loading.h"

namespace vask::gtk {

class PageLoading {
 public:
  // Wraps view in an overlay that carries the progress line; container() takes the view's place
  // in the window and hands the focus on to the view.
  explicit PageLoading(WebKitWebView* view);
  PageLoading(const PageLoading&) = delete;
  PageLoading& operator=(const PageLoading&) = delete;

  GtkWidget* container() const { return overlay_.get(); }

 private:
  void on_overlay_focus(GtkWidget*);

  WebKitWebView* view_;  // borrowed: the WebView that owns this outlives it
  glib::GObjectPtr<GtkWidget> overlay_;
  GtkWidget* line_ = nullptr;  // the progress bar, owned by the overlay
  glib::SignalConnections connections_;
  std::unique_ptr<webkit::PageLoading> loading_;  // last: it goes first
};

}  // namespace vask::gtk
