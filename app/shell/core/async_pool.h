// SPDX-License-Identifier: MIT
// The shell's asynchronous worker pool: a few threads, started on first use, that run
// short background work (local-content answers, asynchronous commands). Tasks never touch
// windows or web views; they answer through scheme responders or post to the main loop.
#pragma once

#include <cstddef>
#include <functional>

namespace vask::core {

// Queues task on the pool and returns at once. Tasks run in queue order on whichever worker is
// free, several at a time. An exception leaving a task is swallowed there.
void spawn_async(std::function<void()> task);

// How many worker threads the pool has (starting it if needed).
std::size_t async_pool_size();

}  // namespace vask::core
