// SPDX-License-Identifier: MIT
#include "shell/gtk/drag_interception.h"

#include <cmath>
#include <limits>

#include "shell/glib/gobject_ptr.h"
#include "shell/glib/main_loop.h"

namespace vask::gtk {
namespace {

// Reports drags from outside the view as Enter, Over, Drop and Leave, and leaves drags begun in
// the view to the engine. When a URI list is offered, on_motion and on_drop request it and
// on_data_received makes the Enter or Drop report with the paths; without one they report at once
// with no paths. A leave is deferred to the main loop, since a drop may follow it. The handlers
// share the state of the current drag through current_, entered_, dropping_ and data_requested_.
// Positions are clamped to 32 bits here, with NaN becoming 0.
std::int32_t saturate(double v) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(v)) return 0;
  if (v <= lo) return std::numeric_limits<std::int32_t>::min();
  if (v >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  // Atoms are interned, so equal names give the same atom and comparing them is enough.
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  return false;
}

}  // namespace

core::PhysicalPosition drag_position(double x, double y) { return {saturate(x), saturate(y)}; }

std::vector<std::string> paths_from_uris(const char* const* uris) {
  std::vector<std::string> paths;
  if (uris == nullptr) return paths;
  for (auto* u = uris; *u != nullptr; ++u) {
    // The conversion also undoes percent escapes, so "a%20b" becomes "a b". A URI that names no
    // local file yields null and is skipped, so there can be fewer paths than URIs.
    glib::GCharPtr path(g_filename_from_uri(*u, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  return paths;
}

DragInterception::DragInterception(GtkWidget* view, std::function<void(core::DragDropEvent)> report)
    : view_(view), report_(std::move(report)) {
  connections_.connect<&DragInterception::on_motion>(view_, "drag-motion", this);
  connections_.connect<&DragInterception::on_leave>(view_, "drag-leave", this);
  connections_.connect<&DragInterception::on_drop>(view_, "drag-drop", this);
  connections_.connect<&DragInterception::on_data_received>(view_, "drag-data-received", this);
}

DragInterception::~DragInterception() {
  // The posted callback captures this, so it must not run after the object is gone.
  if (leave_source_ != 0) g_source_remove(leave_source_);
}

bool DragInterception::is_outside_drag(GdkDragContext* context) const {
  // A drag the engine started in this view carries the view as its source widget.
  return gtk_drag_get_source_widget(context) != view_;
}

void DragInterception::request_data(GdkDragContext* context, guint time) {
  // Keeps on_motion from asking again while the reply is on its way.
  data_requested_ = true;
  gtk_drag_get_data(view_, context, uri_list_atom(), time);
}

gboolean DragInterception::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                     guint time) {
  if (!is_outside_drag(context)) return FALSE;  // the engine handles in-page drags
  if (leave_source_ != 0) {
    // Leave followed by motion of the same drag (GTK sends leave before every drop too).
    g_source_remove(leave_source_);
    leave_source_ = 0;
  }
  position_ = drag_position(x, y);
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  // Another context means another drag, so nothing from the last one may carry over.
  if (current_ != context) {
    current_ = context;
    entered_ = false;
    dropping_ = false;
    data_requested_ = false;
  }
  if (!entered_) {
    // While the data is awaited, motion only updates position_. If the first motion requests it
    // and the reply comes after the second, Enter is reported at the second position and the third
    // motion gives the first Over.
    if (!data_requested_) {
      if (offers_uri_list(context)) {
        request_data(context, time);
      } else {
        entered_ = true;
        report_({core::DragDropEvent::Kind::Enter, {}, position_});
      }
    }
  } else {
    report_({core::DragDropEvent::Kind::Over, {}, position_});
  }
  return TRUE;
}

void DragInterception::on_leave(GtkWidget* widget, GdkDragContext* context, guint) {
  if (!is_outside_drag(context)) return;
  // Stops the emission before the view's own default handler sees the leave.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK emits leave before drop as well; a drop that follows cancels this.
  if (leave_source_ == 0) leave_source_ = glib::post_to_main([this] { deferred_leave(); });
}

void DragInterception::deferred_leave() {
  // Cleared first, so no later handler or the destructor tries to remove a source that has already
  // run.
  leave_source_ = 0;
  if (dropping_) return;
  bool was_entered = entered_ || data_requested_;
  current_ = nullptr;
  entered_ = false;
  data_requested_ = false;
  if (was_entered) report_({core::DragDropEvent::Kind::Leave, {}, {}});
}

gboolean DragInterception::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                   guint time) {
  if (!is_outside_drag(context)) return FALSE;
  if (leave_source_ != 0) {
    g_source_remove(leave_source_);
    leave_source_ = 0;
  }
  current_ = context;
  // Set before the request, because on_data_received uses it to tell a drop's data from the data
  // asked for on entering.
  dropping_ = true;
  position_ = drag_position(x, y);
  if (offers_uri_list(context)) {
    request_data(context, time);
  } else {
    report_({core::DragDropEvent::Kind::Drop, {}, position_});
    // The drop is reported as successful, and FALSE tells the source not to delete its data.
    gtk_drag_finish(context, TRUE, FALSE, time);
    current_ = nullptr;
    dropping_ = false;
    entered_ = false;
  }
  return TRUE;
}

void DragInterception::on_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                        GtkSelectionData* selection, guint, guint time) {
  if (!is_outside_drag(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  // A selection without URIs gives null, which becomes an empty path list; the drop is still
  // reported and finished.
  glib::GStrvPtr uris(selection != nullptr ? gtk_selection_data_get_uris(selection) : nullptr);
  auto paths = paths_from_uris(uris.get());
  if (dropping_) {
    report_({core::DragDropEvent::Kind::Drop, std::move(paths), drag_position(x, y)});
    gtk_drag_finish(context, TRUE, FALSE, time);
    current_ = nullptr;
    dropping_ = false;
    entered_ = false;
    data_requested_ = false;
    return;
  }
  // A reply that arrives after its drag has left no longer matches current_ and is ignored, and
  // entered_ keeps a second reply from reporting Enter twice.
  if (!entered_ && current_ == context) {
    entered_ = true;
    report_({core::DragDropEvent::Kind::Enter, std::move(paths), position_});
  }
}

}  // namespace vask::gtk
