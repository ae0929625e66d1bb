// SPDX-License-Identifier: MIT
#include "shell/glib/engine_environment.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "shell/core/data_directories.h"
#include "shell/core/engine_limits.h"
#include "shell/glib/gobject_ptr.h"

namespace vask::glib {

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

std::expected<void, std::string> make_website_data_directories(const WebsiteDataDirectories& dirs) {
  std::vector<std::string> paths{dirs.data, dirs.cache};
  GCharPtr media(g_build_filename(dirs.cache.c_str(), "gstreamer-1.0", nullptr));
  GCharPtr registry(g_build_filename(media.get(), "registry.bin", nullptr));
  const char* named = g_getenv(kMediaRegistrySwitch);
  if (named != nullptr && std::strcmp(named, registry.get()) == 0) paths.emplace_back(media.get());
  return core::make_data_directories(paths);
}

std::expected<WebsiteDataDirectories, std::string> website_data_directories(
    const std::string& identifier) {
  if (identifier.empty() || identifier.find('/') != std::string::npos || identifier == "." ||
      identifier == "..")
    return std::unexpected("invalid application identifier for website data: " + identifier);
  GCharPtr data(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  GCharPtr cache(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  return WebsiteDataDirectories{data.get(), cache.get()};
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

}  // namespace

// Quotas from the free space at start, before the engine opens any data: a page must not be able
// to fill the disk, since the engine drops the writes it cannot make (localStorage's setItem
// has already reported success by then) and the user's stored data goes with them.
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

}  // namespace vask::glib
