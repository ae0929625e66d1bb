// SPDX-License-Identifier: MIT
#include "shell/gtk4/window_centring.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "shell/core/window_placement.h"

namespace vask::gtk4 {
namespace {

// A window manager answers within a round trip; a busy or odd one gets this long.
constexpr auto kExtentsWait = std::chrono::milliseconds(200);

std::optional<core::FrameExtents> read_extents(::Display* display, ::Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) != Success)
    return std::nullopt;
  std::optional<core::FrameExtents> extents;
  if (type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr) {
    const auto* v = reinterpret_cast<const long*>(data);  // format 32 comes as long
    extents = core::FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]),
                                 static_cast<int>(v[2]), static_cast<int>(v[3])};
  }
  if (data != nullptr) XFree(data);
  return extents;
}

Bool is_extents_notify(::Display*, XEvent* event, XPointer arg) {
  const auto* wanted = reinterpret_cast<const XPropertyEvent*>(arg);
  return (event->type == PropertyNotify && event->xproperty.window == wanted->window &&
          event->xproperty.atom == wanted->atom)
             ? True
             : False;
}

// _NET_REQUEST_FRAME_EXTENTS: the window manager sets _NET_FRAME_EXTENTS on a window it has not
// mapped yet. Only the one property event is taken from the queue; GDK reads the rest.
std::optional<core::FrameExtents> ask_frame_extents(GdkSurface* surface) {
  GdkDisplay* gdk_display = gdk_surface_get_display(surface);
  if (!gdk_x11_screen_supports_net_wm_hint(gdk_x11_display_get_screen(gdk_display),
                                           "_NET_REQUEST_FRAME_EXTENTS"))
    return std::nullopt;
  ::Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  const ::Window window = gdk_x11_surface_get_xid(surface);
  const Atom property = gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_FRAME_EXTENTS");
  // GDK's own event mask stays; the property changes are added to it.
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) != 0)
    XSelectInput(display, window, attributes.your_event_mask | PropertyChangeMask);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type =
      gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  XSendEvent(display, gdk_x11_display_get_xrootwindow(gdk_display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);

  XPropertyEvent wanted{};
  wanted.window = window;
  wanted.atom = property;
  const auto deadline = std::chrono::steady_clock::now() + kExtentsWait;
  for (;;) {
    XEvent event;
    if (XCheckIfEvent(display, &event, is_extents_notify, reinterpret_cast<XPointer>(&wanted)))
      return read_extents(display, window, property);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return read_extents(display, window, property);
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

GdkMonitor* primary_monitor(GdkDisplay* display) {
  if (GdkMonitor* primary = gdk_x11_display_get_primary_monitor(display)) return primary;
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return nullptr;
  // The list holds its own reference; the monitor lives as long as the display has it.
  GdkMonitor* first = GDK_MONITOR(g_list_model_get_item(monitors, 0));
  g_object_unref(first);
  return first;
}

}  // namespace

FrameCentring::FrameCentring(GtkWindow* window) : window_(window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  GdkDisplay* display = gdk_surface_get_display(surface);
  GdkMonitor* monitor = primary_monitor(display);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_x11_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  if (width <= 0 || height <= 0) return;
  core::FrameExtents extents = ask_frame_extents(surface).value_or(core::FrameExtents{});
  // The window manager speaks in device pixels, GTK here in its own.
  const int scale = std::max(1, gdk_surface_get_scale_factor(surface));
  extents = {extents.left / scale, extents.right / scale, extents.top / scale,
             extents.bottom / scale};
  const auto origin =
      core::centred_frame_origin({area.x, area.y, area.width, area.height}, width, height, extents);
  x_ = origin.x * scale;
  y_ = origin.y * scale;
  pending_ = true;
}

void FrameCentring::move_after_map() {
  if (!std::exchange(pending_, false)) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  ::Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  // With the default north-west gravity the frame's corner goes where the window is moved.
  XMoveWindow(display, gdk_x11_surface_get_xid(surface), x_, y_);
  XFlush(display);
}

}  // namespace vask::gtk4
