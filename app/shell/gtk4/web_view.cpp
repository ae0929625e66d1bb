// SPDX-License-Identifier: MIT
#include "shell/gtk4/web_view.h"

#include <cstring>
#include <utility>

#include "shell/bridge/page_scripts.h"
#include "shell/core/dialog_guard_scripts.h"
#include "shell/core/displayable_scheme.h"
#include "shell/glib/engine_environment.h"
#include "shell/glib/main_loop.h"
#include "shell/glib/scheme_request.h"
#include "shell/gtk4/button_events.h"
#include "shell/gtk4/credentials_dialog.h"
#include "shell/gtk4/drag_interception.h"
#include "shell/gtk4/page_dialogs.h"
#include "shell/gtk4/page_loading.h"
#include "shell/gtk4/web_context.h"
#include "shell/webkit/before_unload.h"
#include "shell/webkit/page_guards.h"
#include "shell/webkit/page_policy.h"
#include "shell/webkit/scheme_glue.h"
#include "shell/webkit/webkit_ptr.h"

namespace vask::gtk4 {
namespace {

// Builds a WebKitGTK view from a set of options, loads its address and turns the engine's signals
// into the options' callbacks. create() runs the steps in a fixed order: shared context, schemes,
// scripts, view, signals, automation, drags and, last, the load, so that everything is in place
// when the first page arrives. Scripts passed to evaluate_script() wait in a queue until the first
// commit. An alert, confirm or prompt is shown only if a matching permit message came before it. A
// lifetime token guards the callbacks that may be called after the view is gone.
constexpr const char* kMessageHandler = "ipc";
// A handler registered for a named world can be reached from that world only, so the script that
// posts to it has to be added to the same one.
constexpr const char* kRelayWorld = "vask-ipc-relay";
constexpr const char* kHistoryHandler = "vaskHistory";
constexpr const char* kKeysWorld = "vask-keys";

// The network process looks the address's host up while the web process starts, which takes
// longer than a lookup; the load would otherwise wait for both, one after the other.
void look_up_host_early(WebKitNetworkSession* session, const std::string& url) {
  // An address that does not parse is no error here: the lookup is only a head start, and the load
  // deals with the address itself.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  // The address of a custom scheme can have a host part too, but a handler answers it and not the
  // network, so only http and https are looked up.
  if (host != nullptr && *host != '\0' &&
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0))
    webkit_network_session_prefetch_dns(session, host);
  g_uri_unref(uri);
}

// A null world puts the script among the page's own globals, a name into that isolated world. The
// two null lists at the end mean that no address is singled out or left out. The content manager
// takes its own reference, so the local one may go on return.
void add_script(WebKitUserContentManager* ucm, const char* source,
                WebKitUserContentInjectedFrames frames, const char* world) {
  webkit::UserScriptPtr script(
      world != nullptr
          ? webkit_user_script_new_for_world(source, frames,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr)
          : webkit_user_script_new(source, frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                   nullptr, nullptr));
  webkit_user_content_manager_add_script(ucm, script.get());
}

// Runs in the page's own world without a callback, so a result or an exception of the script is
// dropped.
void run_script(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

WebView::WebView(WebViewOptions options) : options_(std::move(options)) {}

// Each failing step returns its message and drops the half-built view, so the destructor has to
// cope with members that are still null.
std::expected<std::unique_ptr<WebView>, std::string> WebView::create(WebViewOptions options) {
  auto context = WebContext::shared(options.identifier);
  if (!context) return std::unexpected("failed to create webview: " + context.error());
  // Has to come before the next line, which moves the options, and the address with them, into the
  // view.
  look_up_host_early((*context)->network_session(), options.url);
  std::unique_ptr<WebView> self(new WebView(std::move(options)));
  // Set before make_view(), which passes the flag on while the view is constructed.
  self->automation_ = (*context)->automation();
  if (auto registered = self->register_schemes((*context)->get()); !registered)
    return std::unexpected(registered.error());
  if (auto scripts = self->install_scripts(); !scripts) return std::unexpected(scripts.error());
  if (auto made = self->make_view(**context); !made) return std::unexpected(made.error());
  self->connect_signals();
  if (self->automation_) self->offer_to_automation(**context);
  self->intercept_drags();
  webkit_web_view_load_uri(self->view_.get(), self->options_.url.c_str());
  return self;
}

// Makes only the names known to the shared context; the handlers go to SchemeRoutes in
// make_view(). It stops at the first name that is refused, and those registered before it are not
// taken back here.
std::expected<void, std::string> WebView::register_schemes(WebKitWebContext* context) {
  for (const auto& [scheme, handler] : options_.schemes) {
    if (!glib::is_custom_scheme_name(scheme))
      return std::unexpected("failed to create webview: cannot register the scheme " + scheme);
    webkit::register_custom_scheme(context, scheme);
  }
  return {};
}

// Fills the content manager that make_view() hands to the view, so it has to run first. As there
// is no view yet, no page can post a message before the signals are connected.
std::expected<void, std::string> WebView::install_scripts() {
  // The message relay in its own world, then the page's scripts in order.
  content_manager_ = glib::adopt_gobject(webkit_user_content_manager_new());
  WebKitUserContentManager* ucm = content_manager_.get();
  if (options_.on_script_message) {
    // Only the relay can say which document sent a message; without it there is no handler.
    if (options_.message_relay_script.empty() ||
        !webkit_user_content_manager_register_script_message_handler(ucm, kMessageHandler,
                                                                     kRelayWorld))
      return std::unexpected(std::string("failed to create webview: message handler ipc"));
    // The detail after the two colons repeats the value of kMessageHandler; change one and the
    // other has to follow, or the messages reach no one.
    signals_.connect<&WebView::on_script_message_received>(ucm, "script-message-received::ipc",
                                                           this);
    // Top frame only: a document in a subframe gets no relay.
    add_script(ucm, options_.message_relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
               kRelayWorld);
  }
  if (!install_dialog_guard())
    return std::unexpected(std::string("failed to create webview: message handler ") +
                           core::kDialogPermitHandler);
  // The history keys, seen in every frame, where the page cannot reach the handler.
  if (!webkit_user_content_manager_register_script_message_handler(ucm, kHistoryHandler,
                                                                   kKeysWorld))
    return std::unexpected(std::string("failed to create webview: message handler history"));
  signals_.connect<&WebView::on_history_key>(ucm, "script-message-received::vaskHistory", this);
  const std::string history = bridge::history_keys_script();
  add_script(ucm, history.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, kKeysWorld);
  // With a null world these share the page's globals, so the page can see what they define.
  for (const auto& source : options_.document_start_scripts)
    add_script(ucm, source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr);
  return {};
}

// Puts one script beside the handler in its isolated world and another into the page's own, both
// in all frames, since a subframe can raise dialogs as well. on_dialog_permit() keeps what arrives
// and on_script_dialog() compares it. False means that the handler could not be registered; none
// of the scripts here is added then.
bool WebView::install_dialog_guard() {
  WebKitUserContentManager* ucm = content_manager_.get();
  if (!webkit_user_content_manager_register_script_message_handler(ucm, core::kDialogPermitHandler,
                                                                   core::kDialogPermitWorld))
    return false;
  signals_.connect<&WebView::on_dialog_permit>(
      ucm, (std::string("script-message-received::") + core::kDialogPermitHandler).c_str(), this);
  add_script(ucm, core::dialog_permit_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
             core::kDialogPermitWorld);
  add_script(ucm, core::dialog_wrapper_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
  add_script(ucm, core::window_close_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr);
  return true;
}

// Holds one permit at a time: a newer one replaces the older, and a value that is not a string
// leaves it as it was.
void WebView::on_dialog_permit(WebKitUserContentManager*, JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return;
  glib::GCharPtr text(jsc_value_to_string(value));
  if (text) dialog_permit_ = text.get();
}

glib::GObjectPtr<WebKitSettings> WebView::new_settings() {
  auto settings = glib::adopt_gobject(webkit_settings_new());
  // Pairs of property name and value, ended by the null pointer; a pair left incomplete would
  // shift all that follow. Media may start without a click, in line with the autoplay policy in
  // make_view().
  g_object_set(settings.get(), "enable-javascript", TRUE, "media-playback-requires-user-gesture",
               FALSE, "enable-back-forward-navigation-gestures", FALSE, "enable-developer-extras",
               FALSE, "enable-fullscreen", TRUE, "enable-tabs-to-links", TRUE,
               "javascript-can-open-windows-automatically", FALSE,
               // Camera and microphone are the page's to ask for (the user decides); the engine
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

// The context, session, content manager, policies and automation flag can be given to a web view
// only while it is constructed, so all of them have to be ready here. Settings alone could be
// changed later.
std::expected<void, std::string> WebView::make_view(WebContext& context) {
  auto settings = new_settings();
  auto policies = glib::adopt_gobject(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  GtkWidget* widget = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "network-session",
                   context.network_session(), "user-content-manager", content_manager_.get(),
                   "settings", settings.get(), "website-policies", policies.get(),
                   "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  if (widget == nullptr) return std::unexpected(std::string("failed to create webview: no view"));
  view_ = glib::adopt_gobject(WEBKIT_WEB_VIEW(widget));  // sinks the floating reference
  // on_decide_policy() relies on policy_, so it is filled before connect_signals() and the first
  // load.
  for (const auto& [scheme, handler] : options_.schemes) policy_.own_schemes.push_back(scheme);
  policy_.allowed = options_.on_navigation;
  routes_ = std::make_unique<webkit::SchemeRoutes>(view_.get(), options_.label, options_.schemes);
  // widget() and intercept_drags() use the container of this object and need it to exist.
  loading_ = std::make_unique<PageLoading>(view_.get());
  buttons_ = std::make_unique<ButtonEvents>(view_.get());
  return {};
}

void WebView::connect_signals() {
  WebKitWebView* view = view_.get();
  signals_.connect<&WebView::on_decide_policy>(view, "decide-policy", this);
  signals_.connect<&WebView::on_create>(view, "create", this);
  signals_.connect<&WebView::on_load_changed>(view, "load-changed", this);
  signals_.connect<&WebView::on_script_dialog>(view, "script-dialog", this);
  signals_.connect<&WebView::on_permission_request>(view, "permission-request", this);
  webkit::refuse_printing(view);
  webkit::limit_authentication_to_top_origin(view, ask_credentials_over);
  // on_script_dialog() and on_permission_request() use this without a null check; it is in time
  // because the load starts only after connect_signals().
  dialogs_ = std::make_unique<PageDialogs>(view);
}

// The close signal is connected only here, so on_close_requested is called from this class only
// under automation.
void WebView::offer_to_automation(WebContext& context) {
  signals_.connect<&WebView::on_close>(view_.get(), "close", this);
  context.set_automation_target(options_.application_name, options_.application_version,
                                [alive = lifetime_.token(), view = view_.get()]() {
                                  // The shared context lives as long as the process and may call
                                  // this after the view is destroyed. The token has expired by
                                  // then, and the stale pointer is not handed out.
                                  return alive.expired() ? nullptr : view;
                                });
}

// The application's callback runs from the main loop and not in the middle of the drag handling.
// The token goes along because the view may be destroyed before the posted call has its turn.
void WebView::intercept_drags() {
  drags_ = std::make_unique<DragInterception>(
      GTK_WIDGET(view_.get()), loading_->container(),
      [alive = lifetime_.token(), this](core::DragDropEvent event) {
        if (!options_.on_drag) return;
        glib::post_to_main(
            alive, [this, event = std::move(event)] { options_.on_drag(event); },
            G_PRIORITY_DEFAULT);
      });
}

// The order matters. The token ends first, so that late callbacks find the view gone; then the
// signals are cut, as their handlers use the members below. The helpers go while the view they
// were built on still exists, and drags_ before loading_, whose container it was given.
WebView::~WebView() {
  lifetime_.end();
  signals_.disconnect_all();
  dialogs_.reset();
  drags_.reset();
  buttons_.reset();
  loading_.reset();
  routes_.reset();
  // view_ is null when create() failed before or in make_view().
  if (view_ && gtk_widget_get_parent(GTK_WIDGET(view_.get())) != nullptr)
    webkit_web_view_stop_loading(view_.get());
}

GtkWidget* WebView::widget() const { return loading_->container(); }
const std::string& WebView::label() const { return options_.label; }

// Scripts that come before the first commit are queued and run in call order by on_load_changed().
// committed_ is not set back by later navigations, so from then on a script runs at once in
// whatever document the view holds.
void WebView::evaluate_script(std::string script) {
  {
    std::lock_guard lock(pending_lock_);
    if (!committed_) {
      pending_scripts_.push_back(std::move(script));
      return;
    }
  }
  run_script(view_.get(), script);
}

void WebView::reload() { webkit_web_view_reload(view_.get()); }

// The result goes back to the engine: TRUE means the decision was dealt with, FALSE leaves it to
// the default handling.
gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type) {
  return policy_.decide(decision, type);
}

GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction*) {
  return nullptr;  // no new windows
}

void WebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event) {
  // A question asked for but not used by now must not carry over to a later navigation that the
  // user did not start with a key.
  if (event == WEBKIT_LOAD_STARTED) webkit::forget_before_unload_question(view);
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    // Started is reported at the commit and not at the start of the load, because from then on the
    // address is that of the page really arriving, redirects included.
    if (options_.on_page_load)
      options_.on_page_load(PageLoadEvent::Started, uri != nullptr ? uri : "");
    std::vector<std::string> queued;
    {
      // Flag and queue change under one lock: a script is either in the queue before the swap or
      // finds committed_ set and runs directly, so none is left behind. On the first commit, a
      // script sent from the on_page_load callback above is still queued, behind the earlier ones.
      std::lock_guard lock(pending_lock_);
      if (!committed_) {
        committed_ = true;
        queued.swap(pending_scripts_);
      }
    }
    for (auto& script : queued) run_script(view, script);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    // The engine reports the end of a failed load in the same way, so Finished does not mean that
    // the page loaded well.
    const char* uri = webkit_web_view_get_uri(view);
    if (options_.on_page_load)
      options_.on_page_load(PageLoadEvent::Finished, uri != nullptr ? uri : "");
  }
}

gboolean WebView::on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Leaving a page is questioned only when the user asked for it with a key of the client's
  // own (reload, back, forward); then the engine asks.
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    // FALSE lets the engine show its own question. Otherwise the answer is yes, unseen, and the
    // page is left without delay.
    if (webkit::take_before_unload_question(view)) return FALSE;
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  // The leave question is dealt with above, so what is neither alert nor confirm is a prompt. For
  // confirm("Delete?") the stored permit has to equal dialog_permit("confirm", "Delete?").
  const char* kind = type == WEBKIT_SCRIPT_DIALOG_ALERT     ? "alert"
                     : type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? "confirm"
                                                            : "prompt";
  const char* message = webkit_script_dialog_get_message(dialog);
  // The engine keeps a dialog's request in order with the messages the page posted before it,
  // so a permit from the same call has always arrived by now.
  const bool permitted =
      dialog_permit_ == core::dialog_permit(kind, message != nullptr ? message : "");
  // Cleared whether it matched or not, so that one permit cannot serve two dialogs.
  dialog_permit_.reset();
  // Not from the application's own origin: answered unseen (confirm false, prompt null).
  if (!permitted) {
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    // TRUE keeps the engine from showing a dialog of its own.
    return TRUE;
  }
  return dialogs_->show_script_dialog(dialog, automation_) ? TRUE : FALSE;
}

// Screen capture arrives as the same request type as camera and microphone, hence the second test.
// TRUE is returned in both cases, as FALSE would pass the request to the engine's default handler.
gboolean WebView::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request) {
  // Only camera and microphone are the user's to grant; everything else is refused.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) ||
      webkit_user_media_permission_is_for_display_device(
          WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  dialogs_->ask_media(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
  return TRUE;
}

void WebView::on_script_message_received(WebKitUserContentManager*, JSCValue* message) {
  if (!options_.on_script_message) return;
  // The relay sends {url, text}: the address of the document that posted the text. The view's
  // own address would name the page being loaded once a navigation is under way.
  if (message == nullptr || !jsc_value_is_object(message)) return;
  auto url = glib::adopt_gobject(jsc_value_object_get_property(message, "url"));
  auto text = glib::adopt_gobject(jsc_value_object_get_property(message, "text"));
  // A missing property comes back as the value undefined and not as a null pointer, so the string
  // test is what catches it.
  if (!url || !text || !jsc_value_is_string(url.get()) || !jsc_value_is_string(text.get())) return;
  glib::GCharPtr url_text(jsc_value_to_string(url.get()));
  glib::GCharPtr text_text(jsc_value_to_string(text.get()));
  if (url_text && text_text) options_.on_script_message(url_text.get(), text_text.get());
}

// Expects the word back or forward; any other leaves the action null and nothing happens. Outside
// a window there is no application to ask, and the key is dropped too.
void WebView::on_history_key(WebKitUserContentManager*, JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return;
  glib::GCharPtr step(jsc_value_to_string(value));
  const char* action = nullptr;
  if (step && std::strcmp(step.get(), "back") == 0) action = "go-back";
  if (step && std::strcmp(step.get(), "forward") == 0) action = "go-forward";
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view_.get()));
  GtkApplication* app =
      GTK_IS_WINDOW(root) ? gtk_window_get_application(GTK_WINDOW(root)) : nullptr;
  // The window's shortcut, as if the key had come back from the page.
  if (action && app && g_action_group_has_action(G_ACTION_GROUP(app), action))
    g_action_group_activate_action(G_ACTION_GROUP(app), action, nullptr);
}

void WebView::on_close(WebKitWebView*) {
  if (options_.on_close_requested) options_.on_close_requested();
}

}  // namespace vask::gtk4
