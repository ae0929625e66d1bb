// SPDX-License-Identifier: MIT
#include "shell/gtk4/drag_interception.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace vask::gtk4 {
namespace {

constexpr const char* kUriList = "text/uri-list";

// NaN is tested first because it fails both comparisons, and converting it or an out-of-range
// double to an integer is undefined. 12.9 becomes 12, 3e9 becomes 2147483647.
std::int32_t saturate(double v) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(v)) return 0;
  if (v <= lo) return std::numeric_limits<std::int32_t>::min();
  if (v >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

core::PhysicalPosition position_of(double x, double y) { return {saturate(x), saturate(y)}; }

bool offers_uri_list(GdkDrop* drop) {
  return gdk_content_formats_contain_mime_type(gdk_drop_get_formats(drop), kUriList);
}

// The local paths a text/uri-list names (other URIs are left out).
std::vector<std::string> local_paths(const std::string& list) {
  std::vector<std::string> paths;
  glib::GStrvPtr uris(g_uri_list_extract_uris(list.c_str()));
  for (gchar** u = uris.get(); u != nullptr && *u != nullptr; ++u) {
    // Gives null for anything but a file URI, and undoes escapes: %20 becomes a space.
    glib::GCharPtr path(g_filename_from_uri(*u, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  return paths;
}

// One read of a drop's uri list: the stream is read whole, then done runs.
struct PathRead {
  // Not called when the opening of the stream was cancelled.
  std::function<void(std::vector<std::string>)> done;
  glib::GObjectPtr<GInputStream> stream;
  glib::GObjectPtr<GOutputStream> sink;
};

}  // namespace

DragInterception::DragInterception(GtkWidget* view, GtkWidget* container,
                                   std::function<void(core::DragDropEvent)> report)
    : report_(std::move(report)), container_(container), view_(view) {
  // The engine's drop targets on the view, taken out while an outside drop is over it; the view
  // enters before the drop reaches it, its parent first.
  auto controllers = glib::adopt_gobject(gtk_widget_observe_controllers(view));
  // Taken once, here: targets added to the view later are not in the list. The kept references let
  // the targets outlive their removal from the view.
  const guint count = g_list_model_get_n_items(controllers.get());
  for (guint i = 0; i < count; ++i) {
    auto controller = glib::adopt_gobject(
        static_cast<GtkEventController*>(g_list_model_get_item(controllers.get(), i)));
    if (GTK_IS_DROP_TARGET_ASYNC(controller.get()) || GTK_IS_DROP_TARGET(controller.get()))
      engine_targets_.push_back(controller);
  }
  // No types are named, since on_accept decides by where the drag began and not by what it offers.
  GtkDropTargetAsync* target =
      gtk_drop_target_async_new(gdk_content_formats_new(nullptr, 0), GDK_ACTION_COPY);
  target_ = GTK_EVENT_CONTROLLER(target);
  // Capture phase on the view's parent: it hears of a drop before the view does.
  gtk_event_controller_set_propagation_phase(target_, GTK_PHASE_CAPTURE);
  signals_.connect<&DragInterception::on_accept>(target, "accept", this);
  signals_.connect<&DragInterception::on_enter>(target, "drag-enter", this);
  signals_.connect<&DragInterception::on_motion>(target, "drag-motion", this);
  signals_.connect<&DragInterception::on_leave>(target, "drag-leave", this);
  signals_.connect<&DragInterception::on_drop>(target, "drop", this);
  // The container takes ownership, so target_ is a plain pointer that stays good until the
  // destructor removes it.
  gtk_widget_add_controller(container_, target_);
}

DragInterception::~DragInterception() {
  // Ended first, so that a read finishing later finds its token expired and does not call into
  // this object.
  lifetime_.end();
  if (reading_) g_cancellable_cancel(reading_.get());
  signals_.disconnect_all();
  // Gives the view its own targets back if a drag was over it.
  set_engine_aside(false);
  gtk_widget_remove_controller(container_, target_);
}

gboolean DragInterception::on_accept(GtkDropTargetAsync*, GdkDrop* drop) {
  // A drag this program started (the page's own) carries its GdkDrag; it is the engine's.
  const bool outside = gdk_drop_get_drag(drop) == nullptr;
  set_engine_aside(outside);
  return outside ? TRUE : FALSE;
}

void DragInterception::set_engine_aside(bool aside) {
  // Out of the view altogether: a target that is only inactive still hears the drop enter.
  if (aside == engine_aside_) return;
  engine_aside_ = aside;
  // gtk_widget_add_controller takes over a reference, so a copy is released into it and
  // engine_targets_ keeps its own.
  for (auto& target : engine_targets_) {
    if (aside)
      gtk_widget_remove_controller(view_, target.get());
    else
      gtk_widget_add_controller(view_, glib::GObjectPtr<GtkEventController>(target).release());
  }
}

GdkDragAction DragInterception::on_enter(GtkDropTargetAsync*, GdkDrop* drop, double x, double y) {
  current_ = drop;
  entered_ = false;
  position_ = position_of(x, y);
  if (!offers_uri_list(drop)) {
    // Nothing to wait for: Enter goes out at once, without paths.
    entered_ = true;
    report_({core::DragDropEvent::Kind::Enter, {}, position_});
    return GDK_ACTION_COPY;
  }
  read_paths(drop, [this, drop](std::vector<std::string> paths) {
    // The answer comes later. By then the drag may have left or another begun, and then it is
    // ignored; drop serves for comparison only.
    if (current_ != drop || entered_) return;
    entered_ = true;
    // position_ is the latest point, which on_motion may have moved since the drag entered.
    report_({core::DragDropEvent::Kind::Enter, std::move(paths), position_});
  });
  return GDK_ACTION_COPY;
}

GdkDragAction DragInterception::on_motion(GtkDropTargetAsync*, GdkDrop* drop, double x, double y) {
  position_ = position_of(x, y);
  // Over is held back until Enter has been reported; before that a motion just updates the
  // position.
  if (current_ == drop && entered_) report_({core::DragDropEvent::Kind::Over, {}, position_});
  return GDK_ACTION_COPY;
}

void DragInterception::on_leave(GtkDropTargetAsync*, GdkDrop* drop) {
  // Done before the check, so it also holds for a leave after on_drop has cleared current_, which
  // reports nothing.
  set_engine_aside(false);
  if (current_ != drop) return;
  current_ = nullptr;
  const bool was_entered = entered_;
  entered_ = false;
  if (was_entered) report_({core::DragDropEvent::Kind::Leave, {}, {}});
}

gboolean DragInterception::on_drop(GtkDropTargetAsync*, GdkDrop* drop, double x, double y) {
  const auto position = position_of(x, y);
  set_engine_aside(false);
  // With current_ null, an Enter read still under way reports nothing when it ends.
  current_ = nullptr;
  entered_ = false;
  if (!offers_uri_list(drop)) {
    report_({core::DragDropEvent::Kind::Drop, {}, position});
    gdk_drop_finish(drop, GDK_ACTION_COPY);
    return TRUE;
  }
  // Holds the drop until its data is read. gdk_drop_finish must come after that, as it ends the
  // transfer.
  auto held = glib::ref_gobject(drop);
  read_paths(drop, [this, held, position](std::vector<std::string> paths) {
    report_({core::DragDropEvent::Kind::Drop, std::move(paths), position});
    gdk_drop_finish(held.get(), GDK_ACTION_COPY);
  });
  return TRUE;
}

void DragInterception::read_paths(GdkDrop* drop,
                                  std::function<void(std::vector<std::string>)> done) {
  // One read at a time: a drop that follows soon after its enter cancels the read begun there.
  if (reading_) g_cancellable_cancel(reading_.get());
  reading_ = glib::adopt_gobject(g_cancellable_new());
  static const char* kTypes[] = {kUriList, nullptr};
  // Owned by the chain of callbacks: the first deletes it on failure, otherwise the second does at
  // the end.
  auto* pending = new PathRead{
      [alive = lifetime_.token(), done = std::move(done)](std::vector<std::string> paths) {
        if (!alive.expired()) done(std::move(paths));
      },
      nullptr, nullptr};
  gdk_drop_read_async(
      drop, kTypes, G_PRIORITY_DEFAULT, reading_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* read = static_cast<PathRead*>(data);
        GError* raw = nullptr;
        read->stream =
            glib::adopt_gobject(gdk_drop_read_finish(GDK_DROP(source), result, nullptr, &raw));
        glib::GErrorPtr error(raw);
        if (!read->stream) {
          // Cancelled reads stay silent. Other failures report an empty list, so the event still
          // goes out.
          if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) read->done({});
          delete read;
          return;
        }
        read->sink = glib::adopt_gobject(g_memory_output_stream_new_resizable());
        // No cancellable is passed, so once the stream is open the copy runs to its end; the
        // lifetime token and the check in on_enter deal with a late result.
        g_output_stream_splice_async(
            read->sink.get(), read->stream.get(),
            static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                  G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
            G_PRIORITY_DEFAULT, nullptr,
            [](GObject* sink, GAsyncResult* spliced, gpointer data2) {
              auto* read2 = static_cast<PathRead*>(data2);
              GError* raw2 = nullptr;
              const gssize size =
                  g_output_stream_splice_finish(G_OUTPUT_STREAM(sink), spliced, &raw2);
              glib::GErrorPtr error2(raw2);
              std::string text;
              // An error gives -1 and an empty stream 0; text stays empty for both and done still
              // runs, with no paths.
              if (size > 0) {
                auto* memory = G_MEMORY_OUTPUT_STREAM(sink);
                // The buffer has no terminating zero, hence the explicit size.
                text.assign(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                            g_memory_output_stream_get_data_size(memory));
              }
              read2->done(local_paths(text));
              delete read2;
            },
            read);
      },
      pending);
}

}  // namespace vask::gtk4
