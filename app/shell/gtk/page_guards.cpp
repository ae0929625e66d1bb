// SPDX-License-Identifier: MIT
#include "shell/gtk/page_guards.h"

#include "shell/gtk/gobject_ptr.h"

namespace vask::gtk {
namespace {

// Attaches handlers to a web view that refuse printing and limit sign-in prompts to the origin of
// the page at the top. For a challenge that is not from a proxy, on_authenticate turns the asking
// origin into text and has may_prompt_for compare it with that of the view's current address. A
// match leaves the prompt to the engine; otherwise the request is answered without credentials.
std::string origin_text(WebKitSecurityOrigin* origin) {
  if (origin == nullptr) return {};
  GCharPtr text(webkit_security_origin_to_string(origin));
  return text ? std::string(text.get()) : std::string();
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
  if (may_prompt_for(challenger, webkit_web_view_get_uri(view))) {
    // Nothing is kept outside the client's own directories, the keyring included.
    webkit_authentication_request_set_can_save_credentials(request, FALSE);
    return FALSE;
  }
  // A null credential lets the load go on unauthenticated, and TRUE keeps the engine from showing
  // its own prompt.
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

}  // namespace

bool may_prompt_for(std::string_view challenger_origin, const char* top_uri) {
  if (challenger_origin.empty() || top_uri == nullptr) return false;
  WebKitSecurityOrigin* top = webkit_security_origin_new_for_uri(top_uri);
  const std::string top_origin = origin_text(top);
  if (top != nullptr) webkit_security_origin_unref(top);
  // Empty text and "null" carry no identity, so two such origins must not count as equal.
  // Otherwise scheme, host and port must all agree.
  return !top_origin.empty() && top_origin != "null" && top_origin == challenger_origin;
}

void refuse_printing(WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
}

void limit_authentication_to_top_origin(WebKitWebView* view) {
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), nullptr);
}

}  // namespace vask::gtk
