// SPDX-License-Identifier: MIT
#include "shell/core/main_thread.h"

#include <atomic>
#include <thread>

namespace vask::core {
namespace {
// Holds the id that on_main_thread compares with; until record_main_thread runs, it matches no
// running thread.
std::atomic<std::thread::id> g_main_thread{};
}

void record_main_thread() { g_main_thread.store(std::this_thread::get_id()); }
bool on_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

}  // namespace vask::core
