// SPDX-License-Identifier: MIT
// Builds the application context from the constants built into the program.
#pragma once

#include "shell/content/asset_table.h"
#include "shell/core/configuration.h"

namespace vask::config {

// Fills the context from constants; reads no file and no environment variable. Throws only when
// the built-in version text does not parse (a build fault).
core::ApplicationContext build_application_context(content::EmbeddedAssets assets);

}  // namespace vask::config
