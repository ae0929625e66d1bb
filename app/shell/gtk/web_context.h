// SPDX-License-Identifier: MIT
// The one web context of the process: persistent website data under the application's
// identifier, the web-process sandbox, downloads refused, custom schemes, automation.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/core/process_memory_watch.h"
#include "shell/core/semantic_version.h"
#include "shell/glib/engine_environment.h"
#include "shell/glib/signal_connection.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace vask::gtk {

class WebContext {
 public:
  // The shared context, made on first use with the identifier of that call.
  static std::expected<WebContext*, std::string> shared(const std::string& identifier);

  WebKitWebContext* get() const { return context_; }
  bool automation() const { return automation_; }

  // What a new automation session is told and which view it drives.
  void set_automation_target(std::string app_name, core::SemanticVersion app_version,
                             std::function<WebKitWebView*()> view);

 private:
  WebContext(WebKitWebContext* context, bool automation);
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer);
  void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session);
  WebKitWebView* on_create_web_view(WebKitAutomationSession* session);

  WebKitWebContext* context_;  // lives until the process ends
  std::unique_ptr<core::ProcessMemoryWatch> memory_watch_;
  bool automation_;
  std::string app_name_;
  core::SemanticVersion app_version_;
  std::function<WebKitWebView*()> automation_view_;
  glib::SignalConnections connections_;  // to the context and its automation sessions
};

}  // namespace vask::gtk
