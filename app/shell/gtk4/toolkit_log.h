// SPDX-License-Identifier: MIT
// What this GTK writes to standard error that the GTK 3 client never did: a warning for every
// start without a session bus, which the client handles itself (it runs without one). Only that
// record is dropped; everything else goes to GLib's own writer.
#pragma once

namespace vask::gtk4 {

// Call first thing in main, before anything logs (GLib takes one writer per process).
void quiet_expected_toolkit_warnings();

}  // namespace vask::gtk4
