// SPDX-License-Identifier: MIT
// GTK and the engine ask the session bus, synchronously, to start the desktop portal (while the
// application registers, and again when the first page loads). Where the portal is not running
// and cannot come up (a session without its back ends), each such start blocks the client for
// the bus's whole timeout (25 s) before a window or a page shows. While the guard lives, those
// requests are answered at once as for a name no service provides, and the caller goes on
// without the portal. The client's own request to start it (start_portal) still goes through,
// without anybody waiting for it; a portal that runs already is used as before.
#pragma once

#include <gio/gio.h>

#include "shell/glib/gobject_ptr.h"

namespace vask::glib {

class PortalStartGuard {
 public:
  // Does nothing where there is no session bus or the portal runs already.
  PortalStartGuard();
  ~PortalStartGuard();
  PortalStartGuard(const PortalStartGuard&) = delete;
  PortalStartGuard& operator=(const PortalStartGuard&) = delete;

 private:
  GObjectPtr<GDBusConnection> bus_;
  guint filter_ = 0;
};

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";

// Asks the bus to start the portal, past any guard; done is called on the main loop with the
// bus's answer (or an error).
void start_portal(GDBusConnection* bus, GCancellable* cancellable, GAsyncReadyCallback done,
                  gpointer data);

}  // namespace vask::glib
