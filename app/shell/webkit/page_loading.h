// SPDX-License-Identifier: MIT
// What the user sees of a main-frame load: a thin progress line along the top of the web view
// while it is in progress; a page that could not be reached, or that a proxy answered with 502,
// 503 or 504, loaded again by itself (after a growing pause, or at once when the system reports
// connectivity) while a page of the client's own says what failed and when the next attempt is;
// a page whose web process ended loaded again, after a growing pause when it keeps ending.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "shell/core/crash_reload.h"
#include "shell/core/load_retry.h"
#include "shell/core/retry_page.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"
#include "shell/webkit/engine.h"

namespace vask::webkit {

class PageLoading {
 public:
  // The back end's thin line over the page: shown with the load's progress (0 to 1), hidden
  // once no load is under way.
  struct ProgressLine {
    std::function<void(double fraction)> show;
    std::function<void()> hide;
  };

  PageLoading(WebKitWebView* view, ProgressLine line);
  ~PageLoading();
  PageLoading(const PageLoading&) = delete;
  PageLoading& operator=(const PageLoading&) = delete;

 private:
  void on_progress(GObject*, GParamSpec*);
  gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error);
  void on_load_changed(WebKitWebView*, WebKitLoadEvent);
  void on_network_changed(GNetworkMonitor*, gboolean available);
  void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason);
  static gboolean on_pause_over(gpointer self);
  static gboolean on_crash_pause_over(gpointer self);

  void update_progress();
  void wait_to_retry(std::chrono::milliseconds pause);
  void retry_now();
  void cancel_pause();
  void cancel_crash_pause();
  void show_own_page(core::RetryReason reason, const std::string& uri, const std::string& detail,
                     std::chrono::milliseconds pause);

  WebKitWebView* view_;  // borrowed: the WebView that owns this outlives it
  ProgressLine line_;
  GNetworkMonitor* monitor_ = nullptr;  // the process's default monitor, never released
  core::LoadRetry retry_;
  guint pause_source_ = 0;
  guint retry_source_ = 0;         // the attempt that follows the load under way
  bool retry_after_load_ = false;  // an attempt came due while a load was under way
  // A page that answered 502, 503 or 504 makes way for the client's own once it has loaded.
  struct OwnPage {
    std::string uri;
    std::string detail;
    std::chrono::milliseconds pause;
  };
  std::optional<OwnPage> own_page_after_load_;

  core::CrashReload crashes_;
  guint crash_source_ = 0;
  bool crash_page_pending_ = false;  // the crash page was asked for; its commit is not the page's
  glib::SignalConnections connections_;  // to the view and the monitor
};

}  // namespace vask::webkit
