// SPDX-License-Identifier: MIT
// The engine's settings the client gives every web context, whatever the toolkit: the user's
// languages and the memory limits of the engine's processes.
#pragma once

#include <memory>

#include "shell/core/process_memory_watch.h"
#include "shell/webkit/engine.h"
#include "shell/webkit/webkit_ptr.h"

namespace vask::webkit {

// Gives the engine the user's languages (navigator.language, Accept-Language, the default of
// Intl) as BCP 47 tags from the desktop's locale names; en-US where the locale names none.
void set_preferred_languages(WebKitWebContext* context);

// The engine's memory-pressure settings for a process kind: caches released from the
// conservative and strict thresholds, the process killed past limit_mib.
MemoryPressureSettingsPtr memory_pressure_settings(unsigned limit_mib);

// Ends an engine process (a child of this one) whose resident memory passes the ceiling the
// engine's own limit cannot enforce while its main thread is busy; the view's crash path then
// loads the page again.
std::unique_ptr<core::ProcessMemoryWatch> watch_engine_memory();

}  // namespace vask::webkit
