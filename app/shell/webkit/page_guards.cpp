// SPDX-License-Identifier: MIT
#include "shell/webkit/page_guards.h"

#include "shell/glib/gobject_ptr.h"

namespace vask::webkit {
namespace {

std::string origin_text(WebKitSecurityOrigin* origin) {
  if (origin == nullptr) return {};
  glib::GCharPtr text(webkit_security_origin_to_string(origin));
  return text ? std::string(text.get()) : std::string();
}

bool same_origin(std::string_view origin, const char* uri) {
  if (uri == nullptr) return false;
  WebKitSecurityOrigin* of_uri = webkit_security_origin_new_for_uri(uri);
  const std::string text = origin_text(of_uri);
  if (of_uri != nullptr) webkit_security_origin_unref(of_uri);
  return !text.empty() && text != "null" && text == origin;
}

// Whether a main-frame load is between its start and its commit or failure. Until it commits,
// the view reports the old page's address; the load's own target (redirects followed) is the
// main resource, which the engine drops when a load starts and sets once its request is sent.
struct MainFrameLoad {
  bool provisional = false;
  CredentialsPrompt prompt = nullptr;
};

MainFrameLoad* main_frame_load(WebKitWebView* view) {
  return static_cast<MainFrameLoad*>(g_object_get_data(G_OBJECT(view), "vask-main-frame-load"));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (MainFrameLoad* load = main_frame_load(view))
    load->provisional = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError*, gpointer) {
  if (MainFrameLoad* load = main_frame_load(view)) load->provisional = false;
  return FALSE;
}

const char* loading_uri(WebKitWebView* view) {
  const MainFrameLoad* load = main_frame_load(view);
  if (load == nullptr || !load->provisional) return nullptr;
  WebKitWebResource* target = webkit_web_view_get_main_resource(view);
  return target != nullptr ? webkit_web_resource_get_uri(target) : nullptr;
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  return TRUE;  // handled: the engine shows nothing
}

gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer) {
  // The user's proxy is not a page's doing; its prompt stays the engine's.
  if (webkit_authentication_request_is_for_proxy(request)) return FALSE;
  WebKitSecurityOrigin* asking = webkit_authentication_request_get_security_origin(request);
  const std::string challenger = origin_text(asking);
  if (asking != nullptr) webkit_security_origin_unref(asking);
  if (may_prompt_for(challenger, webkit_web_view_get_uri(view), loading_uri(view))) {
    if (const MainFrameLoad* load = main_frame_load(view); load != nullptr && load->prompt) {
      load->prompt(view, request);
      return TRUE;
    }
    return FALSE;
  }
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

}  // namespace

bool may_prompt_for(std::string_view challenger_origin, const char* top_uri,
                    const char* loading_uri) {
  if (challenger_origin.empty()) return false;
  return same_origin(challenger_origin, top_uri) || same_origin(challenger_origin, loading_uri);
}

void refuse_printing(WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
}

void limit_authentication_to_top_origin(WebKitWebView* view, CredentialsPrompt prompt) {
  g_object_set_data_full(G_OBJECT(view), "vask-main-frame-load", new MainFrameLoad{false, prompt},
                         [](gpointer p) { delete static_cast<MainFrameLoad*>(p); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), nullptr);
}

}  // namespace vask::webkit
