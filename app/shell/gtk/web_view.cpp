// SPDX-License-Identifier: MIT
#include "shell/gtk/web_view.h"

#include <cstring>
#include <utility>

#include <gdk/gdkx.h>

#include "shell/bridge/page_scripts.h"
#include "shell/core/dialog_guard_scripts.h"
#include "shell/core/displayable_scheme.h"
#include "shell/core/extra_button_script.h"
#include "shell/glib/main_loop.h"
#include "shell/glib/scheme_request.h"
#include "shell/gtk/credentials_dialog.h"
#include "shell/gtk/drag_interception.h"
#include "shell/gtk/file_chooser.h"
#include "shell/gtk/page_loading.h"
#include "shell/gtk/permission_dialog.h"
#include "shell/gtk/script_dialog.h"
#include "shell/gtk/web_context.h"
#include "shell/webkit/before_unload.h"
#include "shell/webkit/page_guards.h"
#include "shell/webkit/page_policy.h"
#include "shell/webkit/scheme_glue.h"
#include "shell/webkit/webkit_ptr.h"

namespace vask::gtk {
namespace {

// Builds the web view of a window and answers what its page asks for. Set-up runs in a fixed
// order: schemes on the shared context, scripts and message handlers on a content manager, the
// view made from both, signals, and only then the first load. From there control arrives through
// engine and GTK signals. Page messages and load events go out through the callbacks in options_,
// while dialogs, permissions and mouse buttons are answered here. Some answers rest on state left
// by an earlier signal, such as a dialog's permit, a remembered media decision or a swallowed
// press.
constexpr const char* kMessageHandler = "ipc";
constexpr const char* kRelayWorld = "vask-ipc-relay";
constexpr const char* kHistoryHandler = "vaskHistory";
constexpr const char* kKeysWorld = "vask-keys";

// Path and query are dropped, so all pages with one scheme, host and port give the same text. That
// lets the result serve as part of a map key as well as a dialog's caption. Whatever has no usable
// origin becomes the word "null", never an empty string.
std::string origin_of(const char* uri) {
  if (uri == nullptr) return "null";
  webkit::SecurityOriginPtr origin(webkit_security_origin_new_for_uri(uri));
  if (origin == nullptr) return "null";
  glib::GCharPtr text(webkit_security_origin_to_string(origin.get()));
  return text ? std::string(text.get()) : std::string("null");
}

// The network process looks the address's host up while the web process starts, which takes
// longer than a lookup; the load would otherwise wait for both, one after the other.
void look_up_host_early(WebKitWebContext* context, const std::string& url) {
  // An address that does not parse is no error here: only the early lookup is lost, and the load
  // itself deals with the address later.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  // An address such as about:blank has no host, and the host part of a custom scheme is not a name
  // for DNS.
  if (host != nullptr && *host != '\0' &&
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0))
    webkit_web_context_prefetch_dns(context, host);
  // scheme and host point into uri, so it is released only after their last use.
  g_uri_unref(uri);
}

// GTK returns the topmost ancestor, which is the widget itself or a plain container while the view
// is not packed into a window. The type check turns that case into null.
GtkWindow* toplevel_window(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace

WebView::WebView(WebViewOptions options) : options_(std::move(options)) {}

// When a step fails, its text is returned and the half-built object is destroyed on the way out.
// The destructor must therefore cope with a null view_ and null helpers.
std::expected<std::unique_ptr<WebView>, std::string> WebView::create(WebViewOptions options) {
  auto context = WebContext::shared(options.identifier);
  if (!context) return std::unexpected("failed to create webview: " + context.error());
  // Reads options.url, so it has to come before options is moved into the new object.
  look_up_host_early((*context)->get(), options.url);
  std::unique_ptr<WebView> self(new WebView(std::move(options)));
  // Set before make_view(), which passes the flag on when the view is constructed.
  self->automation_ = (*context)->automation();
  if (auto registered = self->register_schemes((*context)->get()); !registered)
    return std::unexpected(registered.error());
  if (auto scripts = self->install_scripts(); !scripts) return std::unexpected(scripts.error());
  if (auto made = self->make_view((*context)->get()); !made) return std::unexpected(made.error());
  self->connect_signals();
  if (self->automation_) self->offer_to_automation(**context);
  self->intercept_drags();
  // Comes last so that the first page already meets the scripts, the policy and the signal
  // handlers.
  webkit_web_view_load_uri(self->view_.get(), self->options_.url.c_str());
  return self;
}

// Only the names go to the context, which is shared. The handlers belong to one view and are
// attached in make_view() through SchemeRoutes. The first unacceptable name ends the loop with an
// error.
std::expected<void, std::string> WebView::register_schemes(WebKitWebContext* context) {
  for (const auto& [scheme, handler] : options_.schemes) {
    if (!glib::is_custom_scheme_name(scheme))
      return std::unexpected("failed to create webview: cannot register the scheme " + scheme);
    webkit::register_custom_scheme(context, scheme);
  }
  return {};
}

// Runs before the view exists: make_view() hands the filled content manager to it. The order of
// adding is relay, dialog guard, history keys, then the caller's own scripts.
std::expected<void, std::string> WebView::install_scripts() {
  // The message relay in its own world, then the page's scripts in order.
  content_manager_ = glib::adopt_gobject(webkit_user_content_manager_new());
  WebKitUserContentManager* ucm = content_manager_.get();
  if (options_.on_script_message) {
    // Only the relay can say which document sent a message; without it there is no handler.
    if (options_.message_relay_script.empty() ||
        !webkit_user_content_manager_register_script_message_handler_in_world(ucm, kMessageHandler,
                                                                              kRelayWorld))
      return std::unexpected(std::string("failed to create webview: message handler ipc"));
    // The part after the colons is the handler's name, so it must stay equal to kMessageHandler;
    // otherwise messages would arrive with nobody listening.
    connections_.connect<&WebView::on_script_message_received>(ucm, "script-message-received::ipc",
                                                               this);
    // The relay has to run in the world the handler was registered in, because the handler is
    // visible only there. The two null lists mean no address is singled out or left out.
    webkit::UserScriptPtr relay(webkit_user_script_new_for_world(
        options_.message_relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kRelayWorld, nullptr, nullptr));
    webkit_user_content_manager_add_script(ucm, relay.get());
  }
  if (!install_dialog_guard())
    return std::unexpected(std::string("failed to create webview: message handler ") +
                           core::kDialogPermitHandler);
  // The history keys, seen in every frame, where the page cannot reach the handler.
  if (!webkit_user_content_manager_register_script_message_handler_in_world(ucm, kHistoryHandler,
                                                                            kKeysWorld))
    return std::unexpected(std::string("failed to create webview: message handler history"));
  // The signal's detail repeats kHistoryHandler and must change with it.
  connections_.connect<&WebView::on_history_key>(ucm, "script-message-received::vaskHistory", this);
  const std::string history = bridge::history_keys_script();
  webkit::UserScriptPtr keys(webkit_user_script_new_for_world(
      history.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kKeysWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(ucm, keys.get());
  // No world is named, so these run in the page's own world and share its globals.
  for (const auto& source : options_.document_start_scripts) {
    webkit::UserScriptPtr script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(ucm, script.get());
  }
  return {};
}

// Returns false only when the handler cannot be registered, before a signal is connected or a
// script added. The permit script shares an isolated world with the handler, while the wrapper
// runs in the page's own world, where that handler does not exist.
bool WebView::install_dialog_guard() {
  WebKitUserContentManager* ucm = content_manager_.get();
  if (!webkit_user_content_manager_register_script_message_handler_in_world(
          ucm, core::kDialogPermitHandler, core::kDialogPermitWorld))
    return false;
  connections_.connect<&WebView::on_dialog_permit>(
      ucm, (std::string("script-message-received::") + core::kDialogPermitHandler).c_str(), this);
  // A null world stands for the page's own world and selects the other WebKit constructor in the
  // loop below.
  struct Script {
    const char* source;
    WebKitUserContentInjectedFrames frames;
    const char* world;
  };
  const Script scripts[] = {
      {core::dialog_permit_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
       core::kDialogPermitWorld},
      {core::dialog_wrapper_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr},
      {core::window_close_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr},
  };
  for (const auto& [source, frames, world] : scripts) {
    webkit::UserScriptPtr script(
        world != nullptr
            ? webkit_user_script_new_for_world(source, frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source, frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                     nullptr, nullptr));
    webkit_user_content_manager_add_script(ucm, script.get());
  }
  return true;
}

// Keeps the latest permit for on_script_dialog(), which compares it and clears it. A second permit
// overwrites an unused first one; a value that is not a string leaves the stored one as it was.
void WebView::on_dialog_permit(WebKitUserContentManager*, WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;
  glib::GCharPtr text(jsc_value_to_string(value));
  if (text) dialog_permit_ = text.get();
}

glib::GObjectPtr<WebKitSettings> WebView::new_settings() {
  auto settings = glib::adopt_gobject(webkit_settings_new());
  // The arguments are untyped name and value pairs up to the closing nullptr. The compiler checks
  // neither the pairing nor the types, so an added property needs a value of exactly its own type.
  g_object_set(settings.get(), "enable-javascript", TRUE, "media-playback-requires-user-gesture",
               FALSE, "enable-back-forward-navigation-gestures", FALSE, "enable-developer-extras",
               FALSE, "enable-fullscreen", TRUE, "enable-tabs-to-links", TRUE,
               "javascript-can-open-windows-automatically", FALSE,
               // Camera and microphone are the page's to ask for (the user decides); WebKitGTK
               // leaves them off unless asked.
               "enable-media-stream", TRUE, nullptr);
  // With a GPU the engine's default stays. Without one, its GL compositing would run in a
  // software rasteriser: about twice the memory and seconds of CPU for every animation. Under
  // automation the default stays too: without compositing the engine's snapshots (WebDriver
  // screenshots) never complete.
  if (glib::cpu_painting_only())
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// Context, content manager, policies and the automation flag can be given to a WebKitWebView only
// at construction, hence the single g_object_new() call with everything prepared beforehand.
std::expected<void, std::string> WebView::make_view(WebKitWebContext* context) {
  auto settings = new_settings();
  // Goes together with the setting that lets media play without a user gesture.
  auto policies = glib::adopt_gobject(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  GtkWidget* widget = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_manager_.get(),
      "settings", settings.get(), "website-policies", policies.get(), "is-controlled-by-automation",
      automation_ ? TRUE : FALSE, nullptr));
  if (widget == nullptr) return std::unexpected(std::string("failed to create webview: no view"));
  view_ = glib::adopt_gobject(WEBKIT_WEB_VIEW(widget));  // sinks the floating reference
  // The policy gets the names of the view's own schemes, next to the navigation hook set below.
  for (const auto& [scheme, handler] : options_.schemes) policy_.own_schemes.push_back(scheme);
  policy_.allowed = options_.on_navigation;
  // Both helpers take the plain view pointer, so they are made after view_ and the destructor
  // drops them before it.
  routes_ = std::make_unique<webkit::SchemeRoutes>(view_.get(), options_.label, options_.schemes);
  loading_ = std::make_unique<PageLoading>(view_.get());
  return {};
}

// Handlers are collected in connections_, which the destructor empties in one go. The content
// manager's signals are already in there from install_scripts().
void WebView::connect_signals() {
  WebKitWebView* view = view_.get();
  connections_.connect<&WebView::on_decide_policy>(view, "decide-policy", this);
  connections_.connect<&WebView::on_create>(view, "create", this);
  connections_.connect<&WebView::on_load_changed>(view, "load-changed", this);
  connections_.connect<&WebView::on_script_dialog>(view, "script-dialog", this);
  connections_.connect<&WebView::on_permission_request>(view, "permission-request", this);
  connections_.connect<&WebView::on_run_file_chooser>(view, "run-file-chooser", this);
  webkit::refuse_printing(view);
  webkit::limit_authentication_to_top_origin(view, ask_credentials_over);
  // Press and release share one handler because a swallowed press must also take its release with
  // it.
  connections_.connect<&WebView::on_button_event>(view, "button-press-event", this);
  connections_.connect<&WebView::on_button_event>(view, "button-release-event", this);
  connections_.connect<&WebView::on_hierarchy_changed>(view, "hierarchy-changed", this);
}

// The "close" signal is connected only here, so on_close() never runs outside automation.
void WebView::offer_to_automation(WebContext& context) {
  connections_.connect<&WebView::on_close>(view_.get(), "close", this);
  context.set_automation_target(options_.application_name, options_.application_version,
                                [alive = lifetime_.token(), view = view_.get()]() {
                                  // The context is shared and may ask after this view is gone; the
                                  // expired token then yields null instead of a dangling pointer.
                                  return alive.expired() ? nullptr : view;
                                });
}

void WebView::intercept_drags() {
  drags_ = std::make_unique<DragInterception>(
      GTK_WIDGET(view_.get()), [alive = lifetime_.token(), this](core::DragDropEvent event) {
        if (!options_.on_drag) return;
        // The callback runs later from the main loop, not inside the drag handler, so the event is
        // moved into the task. The token goes along because this object may be gone by then.
        glib::post_to_main(
            alive, [this, event = std::move(event)] { options_.on_drag(event); },
            G_PRIORITY_DEFAULT);
      });
}

// Ending the lifetime comes first, so callbacks that hold a token already see it expired while the
// rest is taken down.
WebView::~WebView() {
  lifetime_.end();
  drags_.reset();
  loading_.reset();
  routes_.reset();
  toplevel_active_.disconnect();
  // The handlers hold a plain pointer to this object. Disconnecting before the load is stopped
  // keeps the signals that stopping raises from reaching an object half torn down.
  connections_.disconnect_all();
  // The window may already have destroyed the widget; otherwise stop it loading.
  if (view_ && !gtk_widget_in_destruction(GTK_WIDGET(view_.get())))
    webkit_web_view_stop_loading(view_.get());
}

// Gives the container made by PageLoading, not the bare view. loading_ is set in make_view(), so
// it exists for every object create() returns.
GtkWidget* WebView::widget() const { return loading_->container(); }
const std::string& WebView::label() const { return options_.label; }

void WebView::evaluate_script(std::string script) {
  {
    // Covers the flag and the queue together, so a script cannot slip into the queue just after
    // on_load_changed() has emptied it. The lock is gone again before WebKit is called.
    std::lock_guard lock(pending_lock_);
    if (!committed_) {
      pending_scripts_.push_back(std::move(script));
      return;
    }
  }
  // No callback is passed, so neither the script's result nor an exception is reported back.
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type) {
  return policy_.decide(decision, type);
}

GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction*) const {
  return nullptr;  // no new windows
}

// PageLoadEvent::Started is sent at the commit, not at WEBKIT_LOAD_STARTED. Redirects are not
// reported.
void WebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) webkit::forget_before_unload_question(view);
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    // Called without the lock and before the queue is taken. At the first commit, a callback that
    // uses evaluate_script() therefore adds to the queue and its script still runs below.
    if (options_.on_page_load)
      options_.on_page_load(PageLoadEvent::Started, uri != nullptr ? uri : "");
    std::vector<std::string> queued;
    {
      std::lock_guard lock(pending_lock_);
      // True for the first commit only; committed_ never goes back. Scripts A and B queued earlier
      // run now in that order, and a later C goes straight to the engine.
      if (!committed_) {
        committed_ = true;
        queued.swap(pending_scripts_);
      }
    }
    for (auto& script : queued)
      webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    const char* uri = webkit_web_view_get_uri(view);
    if (options_.on_page_load)
      options_.on_page_load(PageLoadEvent::Finished, uri != nullptr ? uri : "");
  }
}

// TRUE tells the engine the dialog has been dealt with; FALSE lets it show its own.
gboolean WebView::on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Leaving a page is questioned only when the user asked for it with a key of the client's
  // own (reload, back, forward); then the engine asks.
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    if (webkit::take_before_unload_question(view)) return FALSE;
    // Confirming means the page may be left, without a question to the user.
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  // The before-unload type has already returned above, so what remains after alert and confirm is
  // the prompt. The word becomes part of the text compared with the permit.
  const char* kind = type == WEBKIT_SCRIPT_DIALOG_ALERT     ? "alert"
                     : type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? "confirm"
                                                            : "prompt";
  const char* message = webkit_script_dialog_get_message(dialog);
  // The engine keeps a dialog's request in order with the messages the page posted before it,
  // so a permit from the same call has always arrived by now.
  const bool permitted =
      dialog_permit_ == core::dialog_permit(kind, message != nullptr ? message : "");
  // Cleared whether it matched or not, so a permit covers one dialog. After a permit for an alert,
  // a confirm that comes instead is refused, and the alert would then need a new permit.
  dialog_permit_.reset();
  // Not from the application's own origin: answered unseen (confirm false, prompt null).
  if (!permitted) {
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    return TRUE;
  }
  // A driver answers only the engine's own dialog.
  if (automation_) return FALSE;
  show_script_dialog(toplevel_window(GTK_WIDGET(view)), dialog,
                     origin_of(webkit_web_view_get_uri(view)));
  return TRUE;
}

// Camera and microphone are the only things a user can be asked about here; other kinds of request
// are denied at once.
gboolean WebView::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  MediaRequestKind kind{webkit_user_media_permission_is_for_video_device(media) != FALSE,
                        webkit_user_media_permission_is_for_audio_device(media) != FALSE};
  // Screen capture arrives as the same request type, so it has to be sorted out separately.
  if (webkit_user_media_permission_is_for_display_device(media) ||
      (!kind.camera && !kind.microphone)) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  std::string origin = origin_of(webkit_web_view_get_uri(view));
  // Each combination has its own key. A request for both is stored under origin|camera|microphone,
  // so a later one for the camera alone looks up origin|camera, finds nothing and asks again.
  std::string key =
      origin + (kind.camera ? "|camera" : "") + (kind.microphone ? "|microphone" : "");
  if (auto it = media_decisions_.find(key); it != media_decisions_.end()) {
    if (it->second)
      webkit_permission_request_allow(request);
    else
      webkit_permission_request_deny(request);
    return TRUE;
  }
  // The answer may come after this handler has returned, so the callback owns a reference to the
  // request.
  auto held = glib::ref_gobject(request);
  ask_media_permission(toplevel_window(GTK_WIDGET(view)), origin, kind,
                       [held, key, alive = lifetime_.token(), this](bool allowed) {
                         // With the view gone only the remembering is skipped. The request is
                         // still answered, since held keeps it alive on its own.
                         if (!alive.expired()) media_decisions_[key] = allowed;
                         if (allowed)
                           webkit_permission_request_allow(held.get());
                         else
                           webkit_permission_request_deny(held.get());
                       });
  return TRUE;
}

// TRUE keeps the engine from opening its own chooser for the same request.
gboolean WebView::on_run_file_chooser(WebKitWebView* view,
                                      WebKitFileChooserRequest* request) const {
  run_file_chooser(toplevel_window(GTK_WIDGET(view)), request);
  return TRUE;
}

void WebView::on_script_message_received(WebKitUserContentManager*,
                                         WebKitJavascriptResult* result) {
  if (!options_.on_script_message) return;
  // The relay sends {url, text}: the address of the document that posted the text. The view's
  // own address would name the page being loaded once a navigation is under way.
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (message == nullptr || !jsc_value_is_object(message)) return;
  auto url = glib::adopt_gobject(jsc_value_object_get_property(message, "url"));
  auto text = glib::adopt_gobject(jsc_value_object_get_property(message, "text"));
  // A missing property comes back as a JavaScript undefined, not as a null pointer, so the string
  // tests are what reject an incomplete message.
  if (!url || !text || !jsc_value_is_string(url.get()) || !jsc_value_is_string(text.get())) return;
  glib::GCharPtr url_text(jsc_value_to_string(url.get()));
  glib::GCharPtr text_text(jsc_value_to_string(text.get()));
  // The callback receives views into these two buffers, which are freed on return; it must copy
  // what it wants to keep.
  if (url_text && text_text) options_.on_script_message(url_text.get(), text_text.get());
}

// "back" becomes the application action go-back and "forward" becomes go-forward. Any other text
// leaves action null and nothing happens, as does a window without an application or an
// application without that action.
void WebView::on_history_key(WebKitUserContentManager*, WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;
  glib::GCharPtr step(jsc_value_to_string(value));
  const char* action = nullptr;
  if (step && std::strcmp(step.get(), "back") == 0) action = "go-back";
  if (step && std::strcmp(step.get(), "forward") == 0) action = "go-forward";
  GtkWindow* window = toplevel_window(GTK_WIDGET(view_.get()));
  GtkApplication* app = window ? gtk_window_get_application(window) : nullptr;
  // The window's shortcut, as if the key had come back from the page.
  if (action && app && g_action_group_has_action(G_ACTION_GROUP(app), action))
    g_action_group_activate_action(G_ACTION_GROUP(app), action, nullptr);
}

// Runs on every hierarchy change and again before a press is judged, so toplevel_ follows the view
// into another window.
void WebView::track_toplevel() {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_.get()));
  if (!GTK_IS_WINDOW(top)) top = nullptr;
  if (top == toplevel_.get()) return;
  // The old window is disconnected while toplevel_ still holds its reference.
  toplevel_active_.disconnect();
  toplevel_ = glib::ref_gobject(top);
  if (top == nullptr) return;
  toplevel_active_ =
      glib::SignalConnection::connect<&WebView::on_toplevel_active>(top, "notify::is-active", this);
}

void WebView::on_toplevel_active(GObject* window, GParamSpec*) {
  // The property also changes when the window loses focus; only gaining it counts.
  if (gtk_window_is_active(GTK_WINDOW(window))) note_activation(GTK_WIDGET(window));
}

void WebView::note_activation(GtkWidget* window) {
  // Cleared first, so without an X11 window no old time remains to swallow a click.
  activation_time_.reset();
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  // The X server's clock when we learn of the activation: a click replayed to us by the window
  // manager after it activated the window carries an earlier time than this.
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window))
    activation_time_ = gdk_x11_get_server_time(gdk_window);
}

// Covers two orders of events: the click reaches a window not yet active and activates it here, or
// the window manager activates first and then replays the click.
bool WebView::swallow_activating_click(const GdkEventButton* event) {
  track_toplevel();
  if (!toplevel_) return false;
  if (!gtk_window_is_active(GTK_WINDOW(toplevel_.get()))) {
    // The click's own time shows the window manager that the request comes from a user action.
    gtk_window_present_with_time(GTK_WINDOW(toplevel_.get()), event->time);
    return true;
  }
  // Taking the time out means only the first press after an activation is compared with it.
  auto activated = std::exchange(activation_time_, std::nullopt);
  // The signed difference survives the wrap of the 32-bit millisecond clock. Activated at 1000, a
  // press at 990 gives -10 and is swallowed, one at 1010 gives 10 and passes. Activated at
  // 4294967290, a press at 5 gives 11 and passes too.
  return activated && static_cast<gint32>(event->time - *activated) <= 0;
}

gboolean WebView::on_button_event(GtkWidget*, GdkEventButton* event) {
  bool press = event->type == GDK_BUTTON_PRESS;
  bool release = event->type == GDK_BUTTON_RELEASE;
  // Zero means no swallowed press is waiting for its release; GDK numbers buttons from 1. With
  // button 1 on an inactive window, the press stores 1, its release resets it to 0, and the page
  // sees neither.
  if (press && swallowed_button_ == 0 && swallow_activating_click(event)) {
    swallowed_button_ = event->button;
    return TRUE;
  }
  if (release && swallowed_button_ == event->button) {
    swallowed_button_ = 0;
    return TRUE;
  }
  if (event->button == 8 || event->button == 9) {
    // GDK's extra double and triple press events are neither press nor release, so they are
    // dropped without a script.
    if (press || release) run_extra_button_script(event, release);
    return TRUE;  // the engine would hand them to the page as button 0
  }
  return FALSE;
}

void WebView::run_extra_button_script(const GdkEventButton* event, bool release) {
  double zoom = webkit_web_view_get_zoom_level(view_.get());
  // Keeps the divisions below from dividing by zero.
  if (zoom <= 0) zoom = 1;
  auto mods = event->state;
  core::ExtraButtonEvent dom;
  dom.release = release;
  dom.forward = event->button == 9;
  // The event counts widget pixels while the page counts its own zoomed ones: x 300 at zoom 1.5
  // becomes 200. The screen position is passed on undivided.
  dom.client_x = event->x / zoom;
  dom.client_y = event->y / zoom;
  dom.screen_x = event->x_root;
  dom.screen_y = event->y_root;
  dom.ctrl = (mods & GDK_CONTROL_MASK) != 0;
  dom.shift = (mods & GDK_SHIFT_MASK) != 0;
  dom.alt = (mods & GDK_MOD1_MASK) != 0;
  dom.meta = (mods & GDK_SUPER_MASK) != 0;
  std::string script = core::extra_button_script(dom);
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// Closes nothing itself; the owner decides in its callback.
void WebView::on_close(WebKitWebView*) {
  if (options_.on_close_requested) options_.on_close_requested();
}

}  // namespace vask::gtk
