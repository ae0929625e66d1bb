// SPDX-License-Identifier: MIT
// The front-end files of desktop-ui/, compressed into the program when it is built.
#pragma once

#include "shell/content/asset_table.h"

namespace vask::config {

// The embedded-assets record: the asset table (referencing static compressed bytes) and the
// two content-security hash lists, both empty.
content::EmbeddedAssets make_embedded_assets();

}  // namespace vask::config
