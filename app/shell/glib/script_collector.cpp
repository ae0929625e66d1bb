// SPDX-License-Identifier: MIT
#include "shell/glib/script_collector.h"

#include <glib.h>

namespace vask::glib {

// Puts the switch into the process environment; FALSE keeps an existing value.
void prefer_full_collections() { g_setenv(kGenerationalCollectorSwitch, "false", FALSE); }

}  // namespace vask::glib
