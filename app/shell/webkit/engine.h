// SPDX-License-Identifier: MIT
// The engine's API for the toolkit this build uses: WebKitGTK 4.1 beside GTK 3, WebKitGTK 6.0
// beside GTK 4. The build names the header (VASK_WEBKIT_HEADER); the code of this room keeps to
// what both versions have.
#pragma once

#include VASK_WEBKIT_HEADER
