/*
 * Builds a web view, hands it to the window, starts loading the description's address unless that
 * is about:blank, and gives the view the keyboard focus.
 */
#include "shell/gtk/window_content.h"

#include <webkit2/webkit2.h>

#include "shell/gtk/main_window.h"
#include "shell/gtk/shell_app.h"

namespace vask::gtk {

std::expected<void, std::string> create_window_content(ShellApp&, MainWindow& window,
                                                       const core::WindowDescription& description) {
  GtkWidget* view = webkit_web_view_new();
  if (!view) return std::unexpected(std::string("failed to create webview: no web view"));
  window.set_content(view);
  if (description.url != "about:blank")
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), description.url.c_str());
  // Asked for after set_content, once the window has been handed the view.
  gtk_widget_grab_focus(view);
  return {};
}

}  // namespace vask::gtk
