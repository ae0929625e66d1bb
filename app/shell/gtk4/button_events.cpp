// SPDX-License-Identifier: MIT
#include "shell/gtk4/button_events.h"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <string>
#include <utility>

#include "shell/core/extra_button_script.h"

namespace vask::gtk4 {
namespace {

// The event's position in the view, and on the screen where the display server says (X11).
struct Points {
  double view_x = 0, view_y = 0, screen_x = 0, screen_y = 0;
};

// Goes from surface to native widget to view for the position in the view, and from surface to
// root window for the one on the screen. An event without a position gives zeros throughout.
Points points_of(GtkWidget* view, GdkEvent* event) {
  Points points;
  double x = 0, y = 0;
  if (!gdk_event_get_position(event, &x, &y)) return points;
  GtkNative* native = gtk_widget_get_native(view);
  if (native == nullptr) return points;
  double origin_x = 0, origin_y = 0;
  gtk_native_get_surface_transform(native, &origin_x, &origin_y);
  // The surface can be larger than the widget, as with shadows around a window: with an origin of
  // 26, a surface x of 126 is 100 in the native widget.
  graphene_point_t in_native =
      GRAPHENE_POINT_INIT(static_cast<float>(x - origin_x), static_cast<float>(y - origin_y));
  graphene_point_t in_view;
  if (gtk_widget_compute_point(GTK_WIDGET(native), view, &in_native, &in_view)) {
    points.view_x = in_view.x;
    points.view_y = in_view.y;
  }
  // Surface coordinates stand in for screen ones unless the X server gives better below.
  points.screen_x = x;
  points.screen_y = y;
  GdkSurface* surface = gtk_native_get_surface(native);
  if (surface != nullptr && GDK_IS_X11_SURFACE(surface)) {
    GdkDisplay* display = gdk_surface_get_display(surface);
    const int scale = gdk_surface_get_scale_factor(surface);
    int root_x = 0, root_y = 0;
    ::Window child = 0;
    if (XTranslateCoordinates(
            gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface),
            gdk_x11_display_get_xrootwindow(display), 0, 0, &root_x, &root_y, &child)) {
      // X answers in device pixels, GTK counts in logical ones: root_x 400 at scale 2 and x 10
      // give 210.
      points.screen_x = root_x / scale + x;
      points.screen_y = root_y / scale + y;
    }
  }
  return points;
}

}  // namespace

ButtonEvents::ButtonEvents(WebKitWebView* view) : view_(view) {
  // Capture phase: before the engine's own handlers on the view.
  GtkEventController* legacy = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
  signals_.connect<&ButtonEvents::on_event>(legacy, "event", this);
  gtk_widget_add_controller(GTK_WIDGET(view), legacy);  // the view owns it
  signals_.connect<&ButtonEvents::on_root>(view, "notify::root", this);
  // The view may sit in a window already, in which case notify::root would not fire for it.
  on_root(nullptr, nullptr);
}

void ButtonEvents::on_root(GObject*, GParamSpec*) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view_));
  GtkWindow* window = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
  if (window == toplevel_.get()) return;
  // Only the current toplevel may set activation_time_, so the old one's handler goes before the
  // new one's is connected.
  toplevel_active_.disconnect();
  toplevel_ = glib::ref_gobject(window);
  if (window != nullptr)
    toplevel_active_ = glib::SignalConnection::connect<&ButtonEvents::on_active>(
        window, "notify::is-active", this);
}

void ButtonEvents::on_active(GObject* window, GParamSpec*) {
  // The property changes on deactivation too, which leaves the stored time alone.
  if (!gtk_window_is_active(GTK_WINDOW(window))) return;
  // Off X11 no time is stored, so swallow_activating_click lets clicks on an active window
  // through.
  activation_time_.reset();
  // The X server's clock when we learn of the activation: a click replayed to us by the window
  // manager after it activated the window carries an earlier time than this.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface != nullptr && GDK_IS_X11_SURFACE(surface))
    activation_time_ = gdk_x11_get_server_time(surface);
}

bool ButtonEvents::swallow_activating_click(GdkEvent* event) {
  if (!toplevel_) return false;
  if (!gtk_window_is_active(toplevel_.get())) {
    // The window is raised with the click's own time, which window managers use to judge focus
    // requests.
    gtk_window_present_with_time(toplevel_.get(), gdk_event_get_time(event));
    return true;
  }
  // The time is used up by the first press, so later clicks are not compared. The signed
  // difference survives the wrap of the 32-bit millisecond clock: a click at 5000 against an
  // activation at 5020 gives -20 and is swallowed, one at 5300 gives 280 and passes.
  auto activated = std::exchange(activation_time_, std::nullopt);
  return activated && static_cast<gint32>(gdk_event_get_time(event) - *activated) <= 0;
}

gboolean ButtonEvents::on_event(GtkEventControllerLegacy*, GdkEvent* event) {
  const GdkEventType type = gdk_event_get_event_type(event);
  const bool press = type == GDK_BUTTON_PRESS;
  const bool release = type == GDK_BUTTON_RELEASE;
  if (!press && !release) return FALSE;
  const guint button = gdk_button_event_get_button(event);
  // 0 means that no press is being held back; GDK numbers buttons from 1.
  if (press && swallowed_button_ == 0 && swallow_activating_click(event)) {
    swallowed_button_ = button;
    return TRUE;
  }
  if (release && swallowed_button_ == button) {
    swallowed_button_ = 0;
    return TRUE;
  }
  if (button == 8 || button == 9) {
    run_extra_button_script(event, release);
    return TRUE;  // the engine would hand them to the page as button 0
  }
  return FALSE;
}

void ButtonEvents::run_extra_button_script(GdkEvent* event, bool release) {
  double zoom = webkit_web_view_get_zoom_level(view_);
  if (zoom <= 0) zoom = 1;
  const Points points = points_of(GTK_WIDGET(view_), event);
  const GdkModifierType mods = gdk_event_get_modifier_state(event);
  core::ExtraButtonEvent dom;
  dom.release = release;
  dom.forward = gdk_button_event_get_button(event) == 9;
  // Page coordinates are in CSS pixels: 300 in the view at zoom 1.5 is 200. The screen coordinates
  // are not divided.
  dom.client_x = points.view_x / zoom;
  dom.client_y = points.view_y / zoom;
  dom.screen_x = points.screen_x;
  dom.screen_y = points.screen_y;
  dom.ctrl = (mods & GDK_CONTROL_MASK) != 0;
  dom.shift = (mods & GDK_SHIFT_MASK) != 0;
  dom.alt = (mods & GDK_ALT_MASK) != 0;
  dom.meta = (mods & (GDK_SUPER_MASK | GDK_META_MASK)) != 0;
  const std::string script = core::extra_button_script(dom);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vask::gtk4
