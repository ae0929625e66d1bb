// SPDX-License-Identifier: MIT
// What the engine is told before it starts, whatever the toolkit: environment switches, the
// website data directories and the storage quotas taken from their volume.
#pragma once

#include <expected>
#include <string>

namespace vask::glib {

// The automation switch: on when the environment variable holds exactly "true".
inline constexpr const char* kAutomationVariable = "VASK_OPS_AUTOMATION";
bool automation_requested();

struct WebsiteDataDirectories {
  std::string data;   // $XDG_DATA_HOME/<identifier>
  std::string cache;  // $XDG_CACHE_HOME/<identifier>
};
// GLib's user data and cache directories (which fall back to ~/.local/share and ~/.cache).
std::expected<WebsiteDataDirectories, std::string> website_data_directories(
    const std::string& identifier);

// Makes the website data directories and, when the media registry is ours, its directory: the
// engine's sandbox cannot start without them and its processes die on one they cannot use.
std::expected<void, std::string> make_website_data_directories(const WebsiteDataDirectories& dirs);

// The engine's storage quotas as fractions of the data volume, from its free space now.
struct StorageRatios {
  double per_origin = -1;  // the engine's defaults
  double total = -1;
};
StorageRatios storage_ratios(const WebsiteDataDirectories& dirs);

// Whether this machine has a GPU the engine could render with: a DRM render node under dri_dir
// that this user may open. Without one, the engine's GL compositing runs in a software
// rasteriser, which costs far more CPU and memory than its own CPU painting.
bool gpu_render_node_available(const char* dri_dir);

// Whether the engine paints on the CPU with compositing off: on a machine without a GPU render
// node under dri_dir, unless under automation (whose snapshots need compositing).
bool cpu_painting_only(const char* dri_dir);
// This process's answer for /dev/dri, found once.
bool cpu_painting_only();

// Engine and toolkit switches that are read from the environment, set before any thread starts
// (setenv is not safe beside other threads). Where the engine paints on the CPU (cpu_only),
// nothing in this process needs GL, yet asking for the engine's DMA-buffer renderer or render
// device, or the toolkit's GL visuals, starts a software GL stack: 40-100 ms on the way to the
// first page and about 24 MiB. So the renderer is off, the render device is named as none and the
// toolkit's GL is off. A value the user has set is kept.
inline constexpr const char* kDmaBufRendererSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";
inline constexpr const char* kRenderDeviceSwitch = "WEBKIT_WEB_RENDER_DEVICE_FILE";
inline constexpr const char* kToolkitGlSwitch = "GDK_GL";
void prepare_engine_environment(bool cpu_only);

// The engine's media framework keeps a registry of its plugins, by default under ~/.cache. The
// client writes only into its own directories: unless the user named a registry already, the
// engine's processes (started later, with this environment) keep it under cache_dir. Only the
// variable is set here: its directory is made with the website data directories.
inline constexpr const char* kMediaRegistrySwitch = "GST_REGISTRY_1_0";
inline constexpr const char* kMediaRegistryFallbackSwitch = "GST_REGISTRY";
void point_media_registry_into(const std::string& cache_dir);

}  // namespace vask::glib
