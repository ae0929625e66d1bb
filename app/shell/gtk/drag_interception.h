// SPDX-License-Identifier: MIT
// Takes drags that come from outside the web view away from the page.
//
// A file dragged in from another program is never given to the engine (so the page sees no
// drag events and dropping never navigates to the file); the shell reports it instead as enter
// (paths, position), over (position), drop (paths, position) and leave. A drag that started in
// the page itself is left to the engine, so in-page drag and drop keeps working.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/core/run_events.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk {

// Widget coordinates saturated to 32-bit signed integers.
core::PhysicalPosition drag_position(double x, double y);
// The local paths named by a text/uri-list (other URIs are left out).
std::vector<std::string> paths_from_uris(const char* const* uris);

class DragInterception {
 public:
  // report is called on the main thread, from the widget's signal handlers.
  DragInterception(GtkWidget* view, std::function<void(core::DragDropEvent)> report);
  ~DragInterception();
  DragInterception(const DragInterception&) = delete;
  DragInterception& operator=(const DragInterception&) = delete;

 private:
  bool is_outside_drag(GdkDragContext* context) const;
  void request_data(GdkDragContext* context, guint time);
  gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time);
  void on_leave(GtkWidget*, GdkDragContext*, guint time);
  gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time);
  void on_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info,
                        guint time);
  void deferred_leave();

  GtkWidget* view_;
  std::function<void(core::DragDropEvent)> report_;
  GdkDragContext* current_ = nullptr;  // the outside drag over the view, not owned
  bool entered_ = false;
  bool dropping_ = false;
  bool data_requested_ = false;
  core::PhysicalPosition position_;
  guint leave_source_ = 0;
  glib::SignalConnections connections_;
};

}  // namespace vask::gtk
