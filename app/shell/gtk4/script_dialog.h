// SPDX-License-Identifier: MIT
// The page's alert, confirm and prompt in a dialog of the client's own, modal to the window:
// the message cut to a screenful (with a note that it was), the shell's shortcuts working in it.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/webkit/engine.h"

namespace vask::gtk4 {

// Shows `dialog` (alert, confirm or prompt) over `parent` and answers it when the user does:
// Return or OK accepts, Escape, Cancel or closing dismisses; the dialog going with its parent
// dismisses it too. Returns at once.
void show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const std::string& title);

}  // namespace vask::gtk4
