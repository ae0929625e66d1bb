// SPDX-License-Identifier: MIT
#include "shell/gtk4/window_content.h"

#include <memory>

#include "shell/bridge/bridge.h"
#include "shell/bridge/page_scripts.h"
#include "shell/content/local_content.h"
#include "shell/gtk4/main_window.h"
#include "shell/gtk4/shell_app.h"
#include "shell/gtk4/web_view.h"
#include "shell/url/url.h"

namespace vask::gtk4 {

// Turns a window's description into the options of a web view, creates the view and later places
// its widget in the window. The shell supplies the identity, the local assets and the bridge, each
// of the last two adding its scheme only if present. The callbacks for drags and closing hold a
// plain pointer to the shell, which therefore has to outlive the view.
std::expected<std::unique_ptr<WebView>, std::string> create_window_web_view(
    ShellApp& shell, const core::WindowDescription& description) {
  const core::ApplicationContext& context = shell.context();
  const std::string label = description.label;

  WebViewOptions options;
  options.label = label;
  options.url = description.url;
  options.identifier = context.config.identifier;
  options.application_name = context.package_info.name;
  options.application_version = context.package_info.version;

  // The window origin: what local content names as the page allowed to read it.
  auto first_url = url::parse(description.url);
  // An address that does not parse gets the text null, which is also how browsers write an opaque
  // origin.
  const std::string origin = first_url ? content::window_origin(*first_url) : "null";
  if (context.assets)
    options.schemes.emplace_back(std::string(content::kLocalScheme),
                                 content::serve_local_content(context.assets, origin));

  // Without a bridge on_script_message stays unset, and WebView then registers no message handler.
  if (const auto& bridge = shell.bridge()) {
    options.schemes.emplace_back("ipc", bridge::Bridge::scheme_handler(bridge));
    bridge::PageScriptValues values;
    values.invoke_key = shell.invoke_key();
    values.window_label = label;
    values.webview_label = label;
    values.freeze_prototype = context.config.app.security.freeze_prototype;
    options.document_start_scripts = bridge::render_page_scripts(values);
    options.message_relay_script = bridge::message_relay_script();
    // Bridge and label are captured as copies, since the callback outlives this function's locals.
    options.on_script_message = [bridge, label, evaluate = shell.page_script_evaluator(label)](
                                    std::string_view frame_url, std::string_view text) {
      bridge->handle_message(label, frame_url, text, evaluate);
    };
  }

  ShellApp* app = &shell;
  options.on_drag = [app, label](const DragEvent& event) { app->drag_event(label, event); };
  options.on_close_requested = [app, label] { app->request_close(label); };

  return WebView::create(std::move(options));
}

void put_web_view_into(MainWindow& window, WebView& view) {
  window.set_content(view.widget());
  // Comes after set_content(), as a widget can take the focus only inside a window.
  gtk_widget_grab_focus(GTK_WIDGET(view.web_view()));
}

}  // namespace vask::gtk4
