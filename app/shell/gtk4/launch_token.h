// SPDX-License-Identifier: MIT
// The launcher's activation token: for the window a start shows, and handed to the running
// instance when a second start hands over to it.
#pragma once

#include <gtk/gtk.h>

namespace vask::gtk4 {

// GTK takes a launcher's token from DESKTOP_STARTUP_ID (read when it starts), also for the
// hand-off; launchers on Wayland set XDG_ACTIVATION_TOKEN instead. Takes that one out of the
// environment, so no process started later inherits a used token and GTK's own choice does not
// win over the client's. Call before GTK starts, while no other thread reads the environment.
void take_launch_token();

// Once GTK has opened its display: the token GTK's first request for the focus uses, where
// XDG_ACTIVATION_TOKEN is the one for this display.
void apply_launch_token();

// gtk_application_new, but a start that hands over to a running instance passes it the token
// for the running instance's display. Nothing when GTK cannot make one.
GtkApplication* launch_application_new(const char* id, GApplicationFlags flags);

}  // namespace vask::gtk4
