// SPDX-License-Identifier: MIT
// The client's own dialog for a server's request for a user name and password: it names the
// host and port that ask, shows the server's realm cut to a line or two, offers no
// "remember", and Escape cancels.
#pragma once

#include <gtk/gtk.h>

#include "shell/webkit/engine.h"

namespace vask::gtk4 {

// Asks the user over `parent` and answers `request` (credentials for this session, or none, so the
// page gets the 401); a request the engine cancels takes its dialog with it. Returns at once.
void ask_credentials(GtkWindow* parent, WebKitAuthenticationRequest* request);
// The same over the window that holds view (the client's own dialog: the engine's lays out any
// realm, however long, and ignores Escape; it keeps nothing beyond this session).
void ask_credentials_over(WebKitWebView* view, WebKitAuthenticationRequest* request);

}  // namespace vask::gtk4
