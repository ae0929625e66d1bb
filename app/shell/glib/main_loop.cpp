// SPDX-License-Identifier: MIT
#include "shell/glib/main_loop.h"

#include <optional>
#include <utility>

#include "shell/core/main_thread.h"

namespace vask::glib {
namespace {

// Packs a closure with an optional lifetime token and carries it to the main loop. The invoke path
// runs it inline when already on the main thread; otherwise it joins the post path, which queues a
// one-shot idle source.
struct Hop {
  std::optional<LifetimeToken> alive;  // none: the task runs whatever happens to its poster
  MainTask task;

  void run() {
    // Tested when the hop runs, because the owner may go while it is queued.
    if (alive && alive->expired()) return;
    task();
  }
};

guint queue(Hop hop, int priority) {
  return g_idle_add_full(
      priority,
      [](gpointer data) -> gboolean {
        static_cast<Hop*>(data)->run();
        return G_SOURCE_REMOVE;
      },
      new Hop(std::move(hop)), [](gpointer data) { delete static_cast<Hop*>(data); });
}

void invoke(Hop hop) {
  if (core::on_main_thread()) {
    hop.run();
    return;
  }
  // Runs ahead of posted tasks, which default to idle priority.
  queue(std::move(hop), G_PRIORITY_DEFAULT);
}

}  // namespace

void invoke_on_main(MainTask task) { invoke(Hop{std::nullopt, std::move(task)}); }

void invoke_on_main(LifetimeToken alive, MainTask task) {
  invoke(Hop{std::move(alive), std::move(task)});
}

guint post_to_main(MainTask task, int priority) {
  return queue(Hop{std::nullopt, std::move(task)}, priority);
}

guint post_to_main(LifetimeToken alive, MainTask task, int priority) {
  return queue(Hop{std::move(alive), std::move(task)}, priority);
}

}  // namespace vask::glib
