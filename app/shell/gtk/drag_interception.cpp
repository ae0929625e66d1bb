// SPDX-License-Identifier: MIT
#include "shell/gtk/drag_interception.h"

#include <cmath>
#include <limits>

#include "shell/glib/gobject_ptr.h"
#include "shell/glib/main_loop.h"

namespace vask::gtk {
namespace {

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
    glib::GCharPtr path(g_filename_from_uri(*u, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  return paths;
}

DragInterception::DragInterception(GtkWidget* view, std::function<void(core::DragDropEvent)> report)
    : view_(view), report_(std::move(report)) {
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_data_received), this);
}

DragInterception::~DragInterception() {
  if (leave_source_ != 0) g_source_remove(leave_source_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

bool DragInterception::is_outside_drag(GdkDragContext* context) const {
  // A drag the engine started in this view carries the view as its source widget.
  return gtk_drag_get_source_widget(context) != view_;
}

void DragInterception::request_data(GdkDragContext* context, guint time) {
  data_requested_ = true;
  gtk_drag_get_data(view_, context, uri_list_atom(), time);
}

gboolean DragInterception::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                     guint time, gpointer data) {
  auto* self = static_cast<DragInterception*>(data);
  if (!self->is_outside_drag(context)) return FALSE;  // the engine handles in-page drags
  if (self->leave_source_ != 0) {
    // Leave followed by motion of the same drag (GTK sends leave before every drop too).
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  self->position_ = drag_position(x, y);
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (self->current_ != context) {
    self->current_ = context;
    self->entered_ = false;
    self->dropping_ = false;
    self->data_requested_ = false;
  }
  if (!self->entered_) {
    if (!self->data_requested_) {
      if (offers_uri_list(context)) {
        self->request_data(context, time);
      } else {
        self->entered_ = true;
        self->report_({core::DragDropEvent::Kind::Enter, {}, self->position_});
      }
    }
  } else {
    self->report_({core::DragDropEvent::Kind::Over, {}, self->position_});
  }
  return TRUE;
}

void DragInterception::on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* self = static_cast<DragInterception*>(data);
  if (!self->is_outside_drag(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK emits leave before drop as well; a drop that follows cancels this.
  if (self->leave_source_ == 0)
    self->leave_source_ = glib::post_to_main([self] { self->deferred_leave(); });
}

void DragInterception::deferred_leave() {
  leave_source_ = 0;
  if (dropping_) return;
  bool was_entered = entered_ || data_requested_;
  current_ = nullptr;
  entered_ = false;
  data_requested_ = false;
  if (was_entered) report_({core::DragDropEvent::Kind::Leave, {}, {}});
}

gboolean DragInterception::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                   gpointer data) {
  auto* self = static_cast<DragInterception*>(data);
  if (!self->is_outside_drag(context)) return FALSE;
  if (self->leave_source_ != 0) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  self->current_ = context;
  self->dropping_ = true;
  self->position_ = drag_position(x, y);
  if (offers_uri_list(context)) {
    self->request_data(context, time);
  } else {
    self->report_({core::DragDropEvent::Kind::Drop, {}, self->position_});
    gtk_drag_finish(context, TRUE, FALSE, time);
    self->current_ = nullptr;
    self->dropping_ = false;
    self->entered_ = false;
  }
  return TRUE;
}

void DragInterception::on_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                        GtkSelectionData* selection, guint, guint time,
                                        gpointer data) {
  auto* self = static_cast<DragInterception*>(data);
  if (!self->is_outside_drag(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  glib::GStrvPtr uris(selection != nullptr ? gtk_selection_data_get_uris(selection) : nullptr);
  auto paths = paths_from_uris(uris.get());
  if (self->dropping_) {
    self->report_({core::DragDropEvent::Kind::Drop, std::move(paths), drag_position(x, y)});
    gtk_drag_finish(context, TRUE, FALSE, time);
    self->current_ = nullptr;
    self->dropping_ = false;
    self->entered_ = false;
    self->data_requested_ = false;
    return;
  }
  if (!self->entered_ && self->current_ == context) {
    self->entered_ = true;
    self->report_({core::DragDropEvent::Kind::Enter, std::move(paths), self->position_});
  }
}

}  // namespace vask::gtk
