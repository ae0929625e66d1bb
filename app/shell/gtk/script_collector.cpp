// SPDX-License-Identifier: MIT
#include "shell/gtk/script_collector.h"

#include <glib.h>

namespace vask::gtk {

// The last FALSE keeps a value already set in the environment.
void prefer_full_collections() { g_setenv(kGenerationalCollectorSwitch, "false", FALSE); }

}  // namespace vask::gtk
