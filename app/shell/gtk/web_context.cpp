// SPDX-License-Identifier: MIT
#include "shell/gtk/web_context.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "shell/core/data_directories.h"
#include "shell/core/preferred_languages.h"
#include "shell/gtk/gobject_ptr.h"

namespace vask::gtk {

bool automation_requested() {
  const char* value = std::getenv(kAutomationVariable);
  return value != nullptr && std::strcmp(value, "true") == 0;
}

bool gpu_render_node_available(const char* dri_dir) {
  GDir* dir = g_dir_open(dri_dir, 0, nullptr);
  if (dir == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (!g_str_has_prefix(name, "renderD")) continue;
    GCharPtr path(g_build_filename(dri_dir, name, nullptr));
    if (access(path.get(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

bool cpu_painting_only(const char* dri_dir) {
  return !automation_requested() && !gpu_render_node_available(dri_dir);
}

bool cpu_painting_only() {
  static const bool cpu_only = cpu_painting_only("/dev/dri");
  return cpu_only;
}

void prepare_engine_environment(bool cpu_only) {
  if (!cpu_only) return;
  g_setenv(kDmaBufRendererSwitch, "1", FALSE);
  // There is no render device; naming one that is none spares the engine finding that out.
  g_setenv(kRenderDeviceSwitch, "/dev/null", FALSE);
  // The toolkit probes GL visuals when it opens a display nobody has probed yet; no widget here
  // draws with GL.
  g_setenv(kToolkitGlSwitch, "disable", FALSE);
}

void point_media_registry_into(const std::string& cache_dir) {
  if (g_getenv(kMediaRegistrySwitch) != nullptr ||
      g_getenv(kMediaRegistryFallbackSwitch) != nullptr)
    return;
  // The directory is made with the website data's, once the start is known to go on.
  GCharPtr registry(g_build_filename(cache_dir.c_str(), "gstreamer-1.0", "registry.bin", nullptr));
  g_setenv(kMediaRegistrySwitch, registry.get(), FALSE);
}

namespace {

// The website data directories and, when the media registry is ours, its directory: the
// engine's sandbox cannot start without them and its processes die on one they cannot use.
std::expected<void, std::string> make_website_data_directories(const WebsiteDataDirectories& dirs) {
  std::vector<std::string> paths{dirs.data, dirs.cache};
  GCharPtr media(g_build_filename(dirs.cache.c_str(), "gstreamer-1.0", nullptr));
  GCharPtr registry(g_build_filename(media.get(), "registry.bin", nullptr));
  const char* named = g_getenv(kMediaRegistrySwitch);
  if (named != nullptr && std::strcmp(named, registry.get()) == 0) paths.emplace_back(media.get());
  return core::make_data_directories(paths);
}

}  // namespace

std::expected<WebsiteDataDirectories, std::string> website_data_directories(
    const std::string& identifier) {
  if (identifier.empty() || identifier.find('/') != std::string::npos || identifier == "." ||
      identifier == "..")
    return std::unexpected("invalid application identifier for website data: " + identifier);
  GCharPtr data(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  GCharPtr cache(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  return WebsiteDataDirectories{data.get(), cache.get()};
}

void set_preferred_languages(WebKitWebContext* context) {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name)
    names.emplace_back(*name);
  // The engine would take the locale's own name, "C" under C.UTF-8, which no page can use.
  const auto tags = core::preferred_languages(names);
  std::vector<const char*> list;
  for (const auto& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

WebContext::WebContext(WebKitWebContext* context, bool automation)
    : context_(context), automation_(automation) {}

std::expected<WebContext*, std::string> WebContext::shared(const std::string& identifier) {
  static WebContext* instance = nullptr;
  if (instance != nullptr) return instance;

  auto dirs = website_data_directories(identifier);
  if (!dirs) return std::unexpected(dirs.error());
  if (auto made = make_website_data_directories(*dirs); !made) return std::unexpected(made.error());
  auto manager = adopt_gobject(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dirs->data.c_str(),
                   "base-cache-directory", dirs->cache.c_str(), nullptr)));
  if (!manager) return std::unexpected(std::string("failed to create website data manager"));
  // Without this the engine keeps cookies in memory only.
  GCharPtr cookies(g_build_filename(dirs->data.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // Never released: the context outlives every view.
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
  if (context == nullptr) return std::unexpected(std::string("failed to create web context"));
  // Must happen before the first web process exists; the product never turns it off.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  set_preferred_languages(context);

  bool automation = automation_requested();
  instance = new WebContext(context, automation);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), instance);
  }
  return instance;
}

void WebContext::set_automation_target(std::string app_name, std::string app_version,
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

struct VersionParts {
  guint64 major = 0, minor = 0, micro = 0;
};
VersionParts parse_version(const std::string& text) {
  VersionParts parts;
  guint64* fields[] = {&parts.major, &parts.minor, &parts.micro};
  const char* p = text.c_str();
  for (auto* field : fields) {
    char* end = nullptr;
    *field = g_ascii_strtoull(p, &end, 10);
    if (end == p || *end != '.') break;
    p = end + 1;
  }
  return parts;
}

}  // namespace

void WebContext::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer self) {
  auto* context = static_cast<WebContext*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, context->app_name_.c_str());
  auto v = parse_version(context->app_version_);
  webkit_application_info_set_version(info, v.major, v.minor, v.micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session's first browsing context is the main window's view. The client opens no other
  // window, so a later request (WebDriver's New Window) gets no view and the driver answers it
  // with an error; handing out the main view again would let the client's "new" window be the
  // main one, and closing it would end the client.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession* asked, gpointer data) -> WebKitWebView* {
                     auto* ctx = static_cast<WebContext*>(data);
                     if (g_object_get_data(G_OBJECT(asked), kViewHandedOut) != nullptr)
                       return nullptr;
                     WebKitWebView* view =
                         ctx->automation_view_ ? ctx->automation_view_() : nullptr;
                     if (view != nullptr)
                       g_object_set_data(G_OBJECT(asked), kViewHandedOut, GINT_TO_POINTER(1));
                     return view;
                   }),
                   context);
}

}  // namespace vask::gtk
