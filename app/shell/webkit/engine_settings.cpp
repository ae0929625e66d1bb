// SPDX-License-Identifier: MIT
#include "shell/webkit/engine_settings.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/core/engine_limits.h"
#include "shell/core/preferred_languages.h"

namespace vask::webkit {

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

MemoryPressureSettingsPtr memory_pressure_settings(unsigned limit_mib) {
  MemoryPressureSettingsPtr owned(webkit_memory_pressure_settings_new());
  WebKitMemoryPressureSettings* settings = owned.get();
  webkit_memory_pressure_settings_set_memory_limit(settings, limit_mib);
  // Each threshold is checked against the others as it is set: the highest first.
  webkit_memory_pressure_settings_set_kill_threshold(settings, core::kKillThreshold);
  webkit_memory_pressure_settings_set_strict_threshold(settings, core::kStrictThreshold);
  webkit_memory_pressure_settings_set_conservative_threshold(settings,
                                                             core::kConservativeThreshold);
  webkit_memory_pressure_settings_set_poll_interval(settings, core::kMemoryPollSeconds);
  return owned;
}

// The engine's processes run as the client's children (through the sandbox's launcher).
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

}  // namespace vask::webkit
