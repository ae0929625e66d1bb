// SPDX-License-Identifier: MIT
#include "shell/gtk4/toolkit_log.h"

#include <glib.h>

#include <cstring>
#include <string_view>

namespace vask::gtk4 {
namespace {

// Swallows one Gtk warning, recognised by its domain and the start of its message, through a GLib
// log writer that passes other records on unchanged.
constexpr std::string_view kNoSessionBus = "Unable to acquire session bus";

std::string_view field(const GLogField* fields, gsize count, const char* key) {
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, key) != 0 || fields[i].value == nullptr) continue;
    const auto* text = static_cast<const char*>(fields[i].value);
    // A negative length means the value ends in a null; otherwise it may have no terminator, so
    // the length bounds the view.
    return fields[i].length < 0
               ? std::string_view(text)
               : std::string_view(text, static_cast<std::size_t>(fields[i].length));
  }
  return {};
}

GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  // The level is a bit mask that can carry further flags, so the warning bit is tested, not
  // compared; a missing field reads as empty and matches nothing.
  if ((level & G_LOG_LEVEL_WARNING) != 0 && field(fields, count, "GLIB_DOMAIN") == "Gtk" &&
      field(fields, count, "MESSAGE").starts_with(kNoSessionBus))
    return G_LOG_WRITER_HANDLED;
  return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void quiet_expected_toolkit_warnings() { g_log_set_writer_func(write, nullptr, nullptr); }

}  // namespace vask::gtk4
