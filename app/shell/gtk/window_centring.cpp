// SPDX-License-Identifier: MIT
#include "shell/gtk/window_centring.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "shell/core/window_placement.h"

namespace vask::gtk {
namespace {

// A window manager answers within a round trip; a busy or odd one gets this long.
constexpr auto kExtentsWait = std::chrono::milliseconds(200);

// Gives nullopt when the property is absent or not made of exactly four 32-bit cardinals, so a
// caller never sees a partly filled result.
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
  // A missing property still counts as Success, with type None, so this test is what detects it.
  if (type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr) {
    const auto* v = reinterpret_cast<const long*>(data);  // format 32 comes as long
    // The property's order is left, right, top, bottom.
    extents = core::FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]),
                                 static_cast<int>(v[2]), static_cast<int>(v[3])};
  }
  // Xlib may allocate a buffer even when the test above fails, so it is freed on both paths.
  if (data != nullptr) XFree(data);
  return extents;
}

// Matches window and atom both, because XCheckIfEvent removes the event it accepts. Only those two
// fields of the passed structure are read.
Bool is_extents_notify(::Display*, XEvent* event, XPointer arg) {
  const auto* wanted = reinterpret_cast<const XPropertyEvent*>(arg);
  return (event->type == PropertyNotify && event->xproperty.window == wanted->window &&
          event->xproperty.atom == wanted->atom)
             ? True
             : False;
}

// _NET_REQUEST_FRAME_EXTENTS: the window manager sets _NET_FRAME_EXTENTS on a window it has not
// mapped yet. Only the one property event is taken from the queue; GDK reads the rest.
std::optional<core::FrameExtents> ask_frame_extents(GdkWindow* gdk_window) {
  GdkScreen* screen = gdk_window_get_screen(gdk_window);
  // A manager that does not announce the request would never answer, and the full wait would be
  // spent for nothing.
  if (!gdk_x11_screen_supports_net_wm_hint(
          screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return std::nullopt;
  GdkDisplay* gdk_display = gdk_window_get_display(gdk_window);
  ::Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const ::Window window = GDK_WINDOW_XID(gdk_window);
  const Atom property = gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_FRAME_EXTENTS");
  // Selected before the request is sent, or the answer's notification could be missed. The events
  // already selected are kept.
  gdk_window_set_events(gdk_window, static_cast<GdkEventMask>(gdk_window_get_events(gdk_window) |
                                                              GDK_PROPERTY_CHANGE_MASK));
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type =
      gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  // Window managers listen on the root window, so the message goes there and names our window
  // inside.
  XSendEvent(display, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);

  XPropertyEvent wanted{};
  wanted.window = window;
  wanted.atom = property;
  // One fixed end for all rounds: if another event wakes the poll after 50 ms, the next wait is
  // 150 ms, not 200.
  const auto deadline = std::chrono::steady_clock::now() + kExtentsWait;
  for (;;) {
    XEvent event;
    // The queue is checked before each poll, since an event Xlib has already read no longer makes
    // the socket readable.
    if (XCheckIfEvent(display, &event, is_extents_notify, reinterpret_cast<XPointer>(&wanted)))
      return read_extents(display, window, property);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Out of time, the property is still read once, in case it is there without a notification
    // having been seen.
    if (left.count() <= 0) return read_extents(display, window, property);
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

}  // namespace

// Needs a realised window, as the GDK window must exist. Away from X11, or with no monitor, the
// position is left alone.
void centre_frame(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return;
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  // An unset default size is reported as -1, so the current size steps in.
  if (width <= 0 || height <= 0) gtk_window_get_size(window, &width, &height);
  // Without an answer all four borders count as 0 and the bare window is centred.
  core::FrameExtents extents = ask_frame_extents(gdk_window).value_or(core::FrameExtents{});
  // The window manager speaks in device pixels, GTK here in its own.
  const int scale = std::max(1, gdk_window_get_scale_factor(gdk_window));
  // Whole-number division: at scale 2 a title bar of 74 device pixels counts as 37.
  extents = {extents.left / scale, extents.right / scale, extents.top / scale,
             extents.bottom / scale};
  const auto origin =
      core::centred_frame_origin({area.x, area.y, area.width, area.height}, width, height, extents);
  // With the default north-west gravity the frame's corner goes where the window is moved.
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  gtk_window_move(window, origin.x, origin.y);
}

}  // namespace vask::gtk
