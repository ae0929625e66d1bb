// SPDX-License-Identifier: MIT
#include "shell/gtk/tab_wrap.h"

#include <string>

#include "shell/bridge/page_scripts.h"

namespace vask::gtk {
namespace {

constexpr const char* kFocusWorld = "vask-focus";

gboolean on_focus(GtkWidget* window, GtkDirectionType direction, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
  // The view has the focus and gives it away: its page's Tab order ran out.
  if (gtk_window_get_focus(GTK_WINDOW(window)) != GTK_WIDGET(view)) return FALSE;
  const std::string script = bridge::tab_wrap_script(direction == GTK_DIR_TAB_FORWARD);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      kFocusWorld, nullptr, nullptr, nullptr, nullptr);
  return TRUE;
}

}  // namespace

void keep_tab_in_page(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect_object(window, "focus", G_CALLBACK(on_focus), view, GConnectFlags{});
}

}  // namespace vask::gtk
