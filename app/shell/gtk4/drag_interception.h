// SPDX-License-Identifier: MIT
// Takes drags that come from outside the web view away from the page.
//
// A file dragged in from another program is never given to the engine (so the page sees no
// drag events and dropping never navigates to the file); the shell reports it instead as enter
// (paths, position), over (position), drop (paths, position) and leave. A drag that started in
// this program (the page's own) is left to the engine, so in-page drag and drop keeps working.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/run_events.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/main_loop.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk4 {

class DragInterception {
 public:
  // Watches drops over container (the view's parent) and keeps the outside ones from the
  // engine's drop targets on view; report is called on the main thread.
  DragInterception(GtkWidget* view, GtkWidget* container,
                   std::function<void(core::DragDropEvent)> report);
  ~DragInterception();
  DragInterception(const DragInterception&) = delete;
  DragInterception& operator=(const DragInterception&) = delete;

 private:
  gboolean on_accept(GtkDropTargetAsync*, GdkDrop* drop);
  // Takes the engine's drop targets out of the event chain (or puts them back).
  void set_engine_aside(bool aside);
  GdkDragAction on_enter(GtkDropTargetAsync*, GdkDrop* drop, double x, double y);
  GdkDragAction on_motion(GtkDropTargetAsync*, GdkDrop* drop, double x, double y);
  void on_leave(GtkDropTargetAsync*, GdkDrop* drop);
  gboolean on_drop(GtkDropTargetAsync*, GdkDrop* drop, double x, double y);
  // Reads the drop's local paths; done gets them on the main loop unless this is gone.
  void read_paths(GdkDrop* drop, std::function<void(std::vector<std::string>)> done);

  std::function<void(core::DragDropEvent)> report_;
  GtkWidget* container_;                  // borrowed: it owns the drop target
  GtkEventController* target_ = nullptr;  // owned by container_
  GtkWidget* view_;                       // borrowed
  std::vector<glib::GObjectPtr<GtkEventController>> engine_targets_;  // held while taken out
  bool engine_aside_ = false;
  GdkDrop* current_ = nullptr;  // the outside drop over the view, not owned
  bool entered_ = false;
  core::PhysicalPosition position_;
  glib::GObjectPtr<GCancellable> reading_;
  glib::SignalConnections signals_;
  glib::Lifetime lifetime_;
};

}  // namespace vask::gtk4
