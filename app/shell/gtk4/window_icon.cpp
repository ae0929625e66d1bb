// SPDX-License-Identifier: MIT
#include "shell/gtk4/window_icon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <vector>

namespace vask::gtk4 {

// Gives a window its icon on X11 by writing the pixels to its _NET_WM_ICON property, replacing an
// earlier icon. It needs a realized window: without an X11 surface, or with an empty or too short
// pixel buffer, it returns and changes nothing.
void set_window_icon(GtkWindow* window, const core::Icon& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() < static_cast<std::size_t>(icon.width) * icon.height * 4)
    return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  // Width, height, then one ARGB pixel each; format 32 goes to Xlib as long.
  std::vector<long> data;
  data.reserve(2 + static_cast<std::size_t>(icon.width) * icon.height);
  data.push_back(icon.width);
  data.push_back(icon.height);
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    const unsigned long r = icon.rgba[i], g = icon.rgba[i + 1], b = icon.rgba[i + 2],
                        a = icon.rgba[i + 3];
    // RGBA bytes become one number with alpha on top: r 0x11, g 0x22, b 0x33, a 0xFF give
    // 0xFF112233.
    data.push_back(static_cast<long>((a << 24) | (r << 16) | (g << 8) | b));
  }
  GdkDisplay* display = gdk_surface_get_display(surface);
  XChangeProperty(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface),
                  gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_ICON"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}

}  // namespace vask::gtk4
