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

#include "shell/core/data_directories.h"
#include "shell/core/engine_limits.h"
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

namespace {

struct Volume {
  std::uint64_t capacity = 0;
  std::uint64_t available = 0;
  unsigned long id = 0;
};
std::optional<Volume> volume_of(const std::string& dir) {
  struct statvfs info {};
  if (statvfs(dir.c_str(), &info) != 0) return std::nullopt;
  return Volume{std::uint64_t{info.f_blocks} * info.f_frsize,
                std::uint64_t{info.f_bavail} * info.f_frsize, info.f_fsid};
}

// Quotas from the free space at start, before the engine opens any data: a page must not be able
// to fill the disk, since the engine drops the writes it cannot make (localStorage's setItem
// has already reported success by then) and the user's stored data goes with them.
struct StorageRatios {
  double per_origin = -1;  // the engine's defaults
  double total = -1;
};
StorageRatios storage_ratios(const WebsiteDataDirectories& dirs) {
  auto data = volume_of(dirs.data);
  auto cache = volume_of(dirs.cache);
  if (!data) {
    g_warning("website data: no free space known for %s; the engine's storage limits apply",
              dirs.data.c_str());
    return {};
  }
  std::uint64_t available = data->available;
  if (cache && cache->id != data->id) available = std::min(available, cache->available);
  GCharPtr cache_storage(g_build_filename(dirs.cache.c_str(), "CacheStorage", nullptr));
  const auto stored = core::stored_bytes(dirs.data) + core::stored_bytes(cache_storage.get());
  const auto limits = core::storage_limits(available, stored);
  auto origin = core::volume_ratio(limits.per_origin, data->capacity);
  auto total = core::volume_ratio(limits.total, data->capacity);
  if (!origin || !total) return {};
  return {*origin, *total};
}

void apply_memory_limit(WebKitMemoryPressureSettings* settings, unsigned limit_mib) {
  webkit_memory_pressure_settings_set_memory_limit(settings, limit_mib);
  // Each threshold is checked against the others as it is set: the highest first.
  webkit_memory_pressure_settings_set_kill_threshold(settings, core::kKillThreshold);
  webkit_memory_pressure_settings_set_strict_threshold(settings, core::kStrictThreshold);
  webkit_memory_pressure_settings_set_conservative_threshold(settings,
                                                             core::kConservativeThreshold);
  webkit_memory_pressure_settings_set_poll_interval(settings, core::kMemoryPollSeconds);
}

// Before the first network process starts: the engine applies it to those started later only.
void limit_network_process_memory() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  apply_memory_limit(settings, core::kNetworkProcessMemoryLimitMiB);
  webkit_website_data_manager_set_memory_pressure_settings(settings);
  webkit_memory_pressure_settings_free(settings);
}

// The engine's processes run as the client's children (through the sandbox's launcher). A web
// process ended here is a crash to the engine: the view's crash path loads the page again.
std::unique_ptr<core::ProcessMemoryWatch> watch_engine_memory() {
  std::vector<core::MemoryLimit> limits = {
      {"WebKitWebProces", core::kEngineProcessResidentCeiling, "web process"},
      {"WebKitNetworkPr", core::kEngineProcessResidentCeiling, "network process"},
  };
  return std::make_unique<core::ProcessMemoryWatch>(
      getpid(), std::move(limits), std::chrono::milliseconds(core::kResidentCheckMilliseconds),
      [](const core::EndedProcess& ended) {
        g_printerr(
            "Vask: ended the engine's %s (%d): %llu MiB resident, over its limit of %llu MiB\n",
            ended.label.c_str(), static_cast<int>(ended.pid),
            static_cast<unsigned long long>(ended.resident / core::kMiB),
            static_cast<unsigned long long>(ended.limit / core::kMiB));
      });
}

WebKitMemoryPressureSettings* web_process_memory_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  apply_memory_limit(settings, core::kWebProcessMemoryLimitMiB);
  return settings;
}

}  // namespace

WebContext::WebContext(WebKitWebContext* context, bool automation)
    : context_(context), automation_(automation) {}

std::expected<WebContext*, std::string> WebContext::shared(const std::string& identifier) {
  static WebContext* instance = nullptr;
  if (instance != nullptr) return instance;

  auto dirs = website_data_directories(identifier);
  if (!dirs) return std::unexpected(dirs.error());
  if (auto made = make_website_data_directories(*dirs); !made) return std::unexpected(made.error());
  const auto ratios = storage_ratios(*dirs);
  limit_network_process_memory();
  auto manager = adopt_gobject(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dirs->data.c_str(),
                   "base-cache-directory", dirs->cache.c_str(), "origin-storage-ratio",
                   ratios.per_origin, "total-storage-ratio", ratios.total, nullptr)));
  if (!manager) return std::unexpected(std::string("failed to create website data manager"));
  // Without this the engine keeps cookies in memory only.
  GCharPtr cookies(g_build_filename(dirs->data.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // Never released: the context outlives every view.
  WebKitMemoryPressureSettings* memory = web_process_memory_settings();
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                      manager.get(), "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  if (context == nullptr) return std::unexpected(std::string("failed to create web context"));
  // Must happen before the first web process exists; the product never turns it off.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  set_preferred_languages(context);

  bool automation = automation_requested();
  instance = new WebContext(context, automation);
  instance->memory_watch_ = watch_engine_memory();
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), instance);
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

void WebContext::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer self) {
  auto* context = static_cast<WebContext*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, context->app_name_.c_str());
  const core::SemanticVersion& v = context->app_version_;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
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
