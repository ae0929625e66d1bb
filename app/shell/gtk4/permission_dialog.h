// SPDX-License-Identifier: MIT
// Asks the user whether a site may use the camera or the microphone.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "shell/core/media_permission.h"

namespace vask::gtk4 {

// Shows a dialog over parent (may be null) and calls done once with the user's answer; closing
// the dialog answers no. Main thread only; returns at once.
void ask_media_permission(GtkWindow* parent, const std::string& origin, core::MediaRequestKind kind,
                          std::function<void(bool allowed)> done);

}  // namespace vask::gtk4
