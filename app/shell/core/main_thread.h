// SPDX-License-Identifier: MIT
// The thread that runs the event loop.
#pragma once

namespace vask::core {

void record_main_thread();
bool on_main_thread();

}  // namespace vask::core
