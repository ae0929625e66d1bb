// SPDX-License-Identifier: MIT
// Hops to the main loop. Every closure is owned by its GLib source and freed with it, after it
// ran or when the source is removed. A closure posted with a lifetime token is dropped unrun once
// the token's owner is gone.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>

namespace vask::glib {

using MainTask = std::move_only_function<void()>;
using LifetimeToken = std::weak_ptr<const void>;

// The owner's half of a lifetime token: a member of the object whose closures are posted, ended
// first thing in its destructor. Main thread.
class Lifetime {
 public:
  LifetimeToken token() const { return alive_; }
  void end() { alive_.reset(); }

 private:
  std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
};

// Runs task at once on the main thread, else queues it on the main loop (which wakes it). Any
// thread.
void invoke_on_main(MainTask task);
void invoke_on_main(LifetimeToken alive, MainTask task);

// Runs task on a later pass of the main loop, never inside the caller. Any thread. Returns the
// source, which g_source_remove cancels.
guint post_to_main(MainTask task, int priority = G_PRIORITY_DEFAULT_IDLE);
guint post_to_main(LifetimeToken alive, MainTask task, int priority = G_PRIORITY_DEFAULT_IDLE);

}  // namespace vask::glib
