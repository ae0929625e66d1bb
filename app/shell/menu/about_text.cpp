// SPDX-License-Identifier: MIT
#include "shell/menu/about_text.h"

namespace vask::menu {

// Joins the optional versions, so "1.2" and "1.2.0" give "1.2 (1.2.0)"; a present but empty string
// still counts as given.
std::string about_version_text(const AboutDetails& details) {
  if (details.short_version && details.version)
    return *details.short_version + " (" + *details.version + ")";
  if (details.version) return *details.version;
  if (details.short_version) return *details.short_version;
  return {};
}

}  // namespace vask::menu
