// SPDX-License-Identifier: MIT
// The one web context of the process: persistent website data under the application's
// identifier, the web-process sandbox, downloads refused, custom schemes, automation.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/core/process_memory_watch.h"
#include "shell/core/semantic_version.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace vask::gtk {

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

// Gives the engine the user's languages (navigator.language, Accept-Language, the default of
// Intl) as BCP 47 tags from the desktop's locale names; en-US where the locale names none.
void set_preferred_languages(WebKitWebContext* context);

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
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  WebKitWebContext* context_;  // lives until the process ends
  std::unique_ptr<core::ProcessMemoryWatch> memory_watch_;
  bool automation_;
  std::string app_name_;
  core::SemanticVersion app_version_;
  std::function<WebKitWebView*()> automation_view_;
};

}  // namespace vask::gtk
