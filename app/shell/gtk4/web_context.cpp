// SPDX-License-Identifier: MIT
#include "shell/gtk4/web_context.h"

#include <utility>

#include "shell/core/engine_limits.h"
#include "shell/glib/engine_environment.h"
#include "shell/webkit/engine_settings.h"
#include "shell/webkit/webkit_ptr.h"

namespace vask::gtk4 {

namespace {

// Before the first network process starts: the engine applies it to those started later only.
void limit_network_process_memory() {
  auto settings = webkit::memory_pressure_settings(core::kNetworkProcessMemoryLimitMiB);
  webkit_network_session_set_memory_pressure_settings(settings.get());
}

}  // namespace

WebContext::WebContext(glib::GObjectPtr<WebKitWebContext> context,
                       glib::GObjectPtr<WebKitNetworkSession> session, bool automation)
    : context_(std::move(context)), session_(std::move(session)), automation_(automation) {}

std::expected<WebContext*, std::string> WebContext::shared(const std::string& identifier) {
  static WebContext* instance = nullptr;
  if (instance != nullptr) return instance;

  auto dirs = glib::website_data_directories(identifier);
  if (!dirs) return std::unexpected(dirs.error());
  if (auto made = glib::make_website_data_directories(*dirs); !made)
    return std::unexpected(made.error());
  limit_network_process_memory();
  // The session makes its own website data manager from the two directories; the storage
  // quotas of that manager can only be given when it is constructed, so the engine's default
  // quotas apply here.
  auto session =
      glib::adopt_gobject(webkit_network_session_new(dirs->data.c_str(), dirs->cache.c_str()));
  if (!session) return std::unexpected(std::string("failed to create network session"));
  // Without this the engine keeps cookies in memory only.
  glib::GCharPtr cookies(g_build_filename(dirs->data.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_network_session_get_cookie_manager(session.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  auto memory = webkit::memory_pressure_settings(core::kWebProcessMemoryLimitMiB);
  auto context = glib::adopt_gobject(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory.get(), nullptr)));
  if (!context) return std::unexpected(std::string("failed to create web context"));
  // The web-process sandbox is always on with this engine.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
  webkit::set_preferred_languages(context.get());

  const bool automation = glib::automation_requested();
  instance = new WebContext(std::move(context), std::move(session), automation);
  instance->memory_watch_ = webkit::watch_engine_memory();
  instance->signals_.connect<&WebContext::on_download_started>(instance->session_.get(),
                                                               "download-started", instance);
  if (automation) {
    webkit_web_context_set_automation_allowed(instance->context_.get(), TRUE);
    instance->signals_.connect<&WebContext::on_automation_started>(instance->context_.get(),
                                                                   "automation-started", instance);
  }
  return instance;
}

void WebContext::set_automation_target(std::string app_name, core::SemanticVersion app_version,
                                       std::function<WebKitWebView*()> view) {
  app_name_ = std::move(app_name);
  app_version_ = std::move(app_version);
  automation_view_ = std::move(view);
}

void WebContext::on_download_started(WebKitNetworkSession*, WebKitDownload* download) {
  // Nothing is ever downloaded: cancel before a destination is chosen, so no byte is written.
  webkit_download_cancel(download);
}

void WebContext::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session) {
  webkit::ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), app_name_.c_str());
  const core::SemanticVersion& v = app_version_;
  webkit_application_info_set_version(info.get(), v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info.get());
  view_handed_out_ = false;
  signals_.connect<&WebContext::on_create_web_view>(session, "create-web-view", this);
}

WebKitWebView* WebContext::on_create_web_view(WebKitAutomationSession*) {
  // The session's first browsing context is the main window's view. The client opens no other
  // window, so a later request (WebDriver's New Window) gets no view and the driver answers it
  // with an error; handing out the main view again would let the client's "new" window be the
  // main one, and closing it would end the client.
  if (view_handed_out_) return nullptr;
  WebKitWebView* view = automation_view_ ? automation_view_() : nullptr;
  if (view != nullptr) view_handed_out_ = true;
  return view;
}

}  // namespace vask::gtk4
