// SPDX-License-Identifier: MIT
// The one web context and network session of the process: persistent website data and cookies
// under the application's identifier, downloads refused, custom schemes, automation.
#pragma once

#include <webkit/webkit.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/core/process_memory_watch.h"
#include "shell/core/semantic_version.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk4 {

class WebContext {
 public:
  // The shared context, made on first use with the identifier of that call.
  static std::expected<WebContext*, std::string> shared(const std::string& identifier);

  WebKitWebContext* get() const { return context_.get(); }
  WebKitNetworkSession* network_session() const { return session_.get(); }
  bool automation() const { return automation_; }

  // What a new automation session is told and which view it drives.
  void set_automation_target(std::string app_name, core::SemanticVersion app_version,
                             std::function<WebKitWebView*()> view);

 private:
  WebContext(glib::GObjectPtr<WebKitWebContext> context,
             glib::GObjectPtr<WebKitNetworkSession> session, bool automation);
  void on_download_started(WebKitNetworkSession*, WebKitDownload* download);
  void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session);
  WebKitWebView* on_create_web_view(WebKitAutomationSession* session);

  glib::GObjectPtr<WebKitWebContext> context_;      // lives until the process ends
  glib::GObjectPtr<WebKitNetworkSession> session_;  // likewise
  std::unique_ptr<core::ProcessMemoryWatch> memory_watch_;
  bool automation_;
  std::string app_name_;
  core::SemanticVersion app_version_;
  std::function<WebKitWebView*()> automation_view_;
  bool view_handed_out_ = false;
  glib::SignalConnections signals_;
};

}  // namespace vask::gtk4
