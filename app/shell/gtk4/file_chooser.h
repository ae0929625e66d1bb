// SPDX-License-Identifier: MIT
// The toolkit's file chooser for a page's file input.
#pragma once

#include <gtk/gtk.h>

#include "shell/webkit/engine.h"

namespace vask::gtk4 {

// Shows the chooser for the request (the request is held until it is answered): the chosen
// files on Accept, nothing on Cancel. Returns at once.
void run_file_chooser(GtkWindow* parent, WebKitFileChooserRequest* request);

}  // namespace vask::gtk4
