// SPDX-License-Identifier: MIT
// How the engine's JavaScript collector runs in the client's web processes.
#pragma once

namespace vask::glib {

// An ops dashboard keeps tens of MiB of application state and replaces thousands of page
// elements every second. With the engine's generational collector, elements still on the page
// at a quick collection are kept until the next full one, and that waits until the script heap
// has doubled: the collector counts each element's small script object, not the far larger page
// node behind it, so the web process grew by about 2 GB an hour. With every collection a full
// one the page's memory stays flat, for a few per cent more CPU. Set before any
// thread starts (the engine's processes inherit it); a value the user has set is kept.
inline constexpr const char* kGenerationalCollectorSwitch = "JSC_useGenerationalGC";
void prefer_full_collections();

}  // namespace vask::glib
