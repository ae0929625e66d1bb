// SPDX-License-Identifier: MIT
// The web view of a window: one WebKitWebView on the shared web context, with the shell's
// settings, schemes, document-start scripts and answers to what the page or the user does.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/http.h"
#include "shell/core/run_events.h"
#include "shell/core/semantic_version.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/main_loop.h"
#include "shell/glib/signal_connection.h"
#include "shell/webkit/page_policy.h"

namespace vask::webkit {
class SchemeRoutes;
}

namespace vask::gtk {

using DragEvent = core::DragDropEvent;

enum class PageLoadEvent { Started, Finished };

class DragInterception;
class PageLoading;
class WebContext;

struct WebViewOptions {
  std::string label;  // "main"
  // serialised target URL, loaded at once (about:blank too); the shell has refused data URLs
  std::string url;
  std::string identifier;  // application id: data dirs $XDG_DATA_HOME/<id>, $XDG_CACHE_HOME/<id>
  std::vector<std::pair<std::string, core::SchemeRequestHandler>> schemes;  // per-view handlers
  std::vector<std::string> document_start_scripts;  // top frame only, in order
  // the "ipc" script message handler: the sending document's URL and the text of a message
  // from the top frame (needs message_relay_script)
  std::function<void(std::string_view frame_url, std::string_view text)> on_script_message;
  std::function<void(const DragEvent&)> on_drag;  // enter/over/drop/leave, posted to the loop
  std::function<void()> on_close_requested;       // automation: the view's "close"

  // The "ipc" handler lives in an isolated script world and this relay runs there in the top
  // frame at document start, passing on only what the top window posts, with its address.
  std::string message_relay_script;
  // The plugins' navigation hooks: false refuses the navigation. Empty: every one is allowed.
  std::function<bool(std::string_view url)> on_navigation;
  std::function<void(PageLoadEvent, std::string_view url)> on_page_load;
  // What an automation session is told about the application.
  std::string application_name;
  core::SemanticVersion application_version;
};

class WebView {  // owns its WebKitWebView (widget ref held)
 public:
  static std::expected<std::unique_ptr<WebView>, std::string> create(WebViewOptions options);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() const;  // pack it into the window: the view with its progress line
  const std::string& label() const;
  void evaluate_script(std::string script);  // queued until the first commit

  WebKitWebView* web_view() const { return view_.get(); }

 private:
  explicit WebView(WebViewOptions options);

  // The steps of create(), in order.
  std::expected<void, std::string> register_schemes(WebKitWebContext* context);
  std::expected<void, std::string> install_scripts();
  static glib::GObjectPtr<WebKitSettings> new_settings();
  std::expected<void, std::string> make_view(WebKitWebContext* context);
  void connect_signals();
  void offer_to_automation(WebContext& context);
  void intercept_drags();
  bool install_dialog_guard();  // part of install_scripts()

  gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType);
  GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*) const;
  void on_load_changed(WebKitWebView*, WebKitLoadEvent);
  gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*);
  void on_dialog_permit(WebKitUserContentManager*, WebKitJavascriptResult*);
  void on_history_key(WebKitUserContentManager*, WebKitJavascriptResult*);
  gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*);
  gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest*) const;
  void on_script_message_received(WebKitUserContentManager*, WebKitJavascriptResult*);
  gboolean on_button_event(GtkWidget*, GdkEventButton*);
  void on_hierarchy_changed(GtkWidget*, GtkWidget*) { track_toplevel(); }
  void on_toplevel_active(GObject* window, GParamSpec*);
  void on_close(WebKitWebView*);

  void run_extra_button_script(const GdkEventButton* event, bool release);
  bool swallow_activating_click(const GdkEventButton* event);
  void track_toplevel();
  void note_activation(GtkWidget* window);

  WebViewOptions options_;
  webkit::PagePolicy policy_;
  bool automation_ = false;
  glib::GObjectPtr<WebKitUserContentManager> content_manager_;
  glib::GObjectPtr<WebKitWebView> view_;
  std::unique_ptr<webkit::SchemeRoutes> routes_;
  std::unique_ptr<DragInterception> drags_;
  std::unique_ptr<PageLoading> loading_;

  std::mutex pending_lock_;
  bool committed_ = false;
  std::vector<std::string> pending_scripts_;

  // What a frame of the top page's origin said it was about to ask, for the next dialog only.
  std::optional<std::string> dialog_permit_;
  // Camera and microphone answers of this run, per requesting origin and kind.
  std::map<std::string, bool> media_decisions_;
  // A press swallowed because it activated the window; its release goes with it.
  guint swallowed_button_ = 0;
  std::optional<guint32> activation_time_;  // X server time of the last activation
  glib::GObjectPtr<GtkWidget> toplevel_;
  glib::SignalConnection toplevel_active_;
  glib::SignalConnections connections_;  // to the view and its content manager
  glib::Lifetime lifetime_;
};

}  // namespace vask::gtk
