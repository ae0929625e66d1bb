// SPDX-License-Identifier: MIT
// The system's file chooser for a page's file input.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vask::gtk {

// Shows the chooser for the request (the request is held until it is answered): the chosen
// files on Accept, nothing on Cancel. Returns at once.
void run_file_chooser(GtkWindow* parent, WebKitFileChooserRequest* request);

}  // namespace vask::gtk
