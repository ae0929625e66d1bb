// SPDX-License-Identifier: MIT
// The product's identity, fixed when the program is built.
#pragma once

#include <string_view>

#include "config/version.h"  // kVersionText, from the project version

namespace vask::config {

inline constexpr std::string_view kProductName = "VASK ops";
// Reverse-domain identifier: GtkApplication id, program name (WM_CLASS), desktop entry id and
// the name of the website-data directories.
inline constexpr std::string_view kIdentifier = "app.vask.OpsDesktop";
inline constexpr std::string_view kAuthors = "VASK ops";
inline constexpr std::string_view kDescription = "VASK ops desktop client";
inline constexpr std::string_view kPackageName = "vask-ops-desktop";
inline constexpr std::string_view kFrontendDirectory = "../desktop-ui";

}  // namespace vask::config
