// SPDX-License-Identifier: MIT
#include "shell/gtk/web_context.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "shell/core/engine_limits.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/webkit/engine_settings.h"
#include "shell/webkit/webkit_ptr.h"

namespace vask::gtk {

namespace {

// Before the first network process starts: the engine applies it to those started later only.
void limit_network_process_memory() {
  auto settings = webkit::memory_pressure_settings(core::kNetworkProcessMemoryLimitMiB);
  webkit_website_data_manager_set_memory_pressure_settings(settings.get());
}

}  // namespace

WebContext::WebContext(WebKitWebContext* context, bool automation)
    : context_(context), automation_(automation) {}

std::expected<WebContext*, std::string> WebContext::shared(const std::string& identifier) {
  static WebContext* instance = nullptr;
  if (instance != nullptr) return instance;

  auto dirs = glib::website_data_directories(identifier);
  if (!dirs) return std::unexpected(dirs.error());
  if (auto made = glib::make_website_data_directories(*dirs); !made)
    return std::unexpected(made.error());
  const auto ratios = glib::storage_ratios(*dirs);
  limit_network_process_memory();
  auto manager = glib::adopt_gobject(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dirs->data.c_str(),
                   "base-cache-directory", dirs->cache.c_str(), "origin-storage-ratio",
                   ratios.per_origin, "total-storage-ratio", ratios.total, nullptr)));
  if (!manager) return std::unexpected(std::string("failed to create website data manager"));
  // Without this the engine keeps cookies in memory only.
  glib::GCharPtr cookies(g_build_filename(dirs->data.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  auto memory = webkit::memory_pressure_settings(core::kWebProcessMemoryLimitMiB);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                  manager.get(), "memory-pressure-settings",
                                                  memory.get(), nullptr));
  if (context == nullptr) return std::unexpected(std::string("failed to create web context"));
  // Must happen before the first web process exists; the product never turns it off.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  webkit::set_preferred_languages(context);

  bool automation = glib::automation_requested();
  instance = new WebContext(context, automation);
  instance->memory_watch_ = webkit::watch_engine_memory();
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    instance->connections_.connect<&WebContext::on_automation_started>(
        context, "automation-started", instance);
  }
  return instance;
}

void WebContext::set_automation_target(std::string app_name, core::SemanticVersion app_version,
                                       std::function<WebKitWebView*()> view) {
  app_name_ = std::move(app_name);
  app_version_ = std::move(app_version);
  automation_view_ = std::move(view);
}

void WebContext::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Nothing is ever downloaded: cancel before a destination is chosen, so no byte is written.
  webkit_download_cancel(download);
}

namespace {

constexpr const char* kViewHandedOut = "vask-main-view-handed-out";

}  // namespace

void WebContext::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session) {
  webkit::ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), app_name_.c_str());
  const core::SemanticVersion& v = app_version_;
  webkit_application_info_set_version(info.get(), v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info.get());
  connections_.connect<&WebContext::on_create_web_view>(session, "create-web-view", this);
}

// The session's first browsing context is the main window's view. The client opens no other
// window, so a later request (WebDriver's New Window) gets no view and the driver answers it
// with an error; handing out the main view again would let the client's "new" window be the
// main one, and closing it would end the client.
WebKitWebView* WebContext::on_create_web_view(WebKitAutomationSession* session) {
  if (g_object_get_data(G_OBJECT(session), kViewHandedOut) != nullptr) return nullptr;
  WebKitWebView* view = automation_view_ ? automation_view_() : nullptr;
  if (view != nullptr) g_object_set_data(G_OBJECT(session), kViewHandedOut, GINT_TO_POINTER(1));
  return view;
}

}  // namespace vask::gtk
