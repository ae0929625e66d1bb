// SPDX-License-Identifier: MIT
#include "shell/gtk4/page_dialogs.h"

#include <memory>
#include <string>

#include "shell/glib/gobject_ptr.h"
#include "shell/gtk4/dialog_window.h"
#include "shell/gtk4/file_chooser.h"
#include "shell/gtk4/permission_dialog.h"
#include "shell/gtk4/script_dialog.h"
#include "shell/webkit/webkit_ptr.h"

namespace vask::gtk4 {
namespace {

// Every failure gives the text "null", so callers need no error path. Path and query are dropped:
// two pages of one site give the same text, which serves as a dialog title and as the key of
// remembered media answers.
std::string origin_of(const char* uri) {
  if (uri == nullptr) return "null";
  webkit::SecurityOriginPtr origin(webkit_security_origin_new_for_uri(uri));
  if (!origin) return "null";
  glib::GCharPtr text(webkit_security_origin_to_string(origin.get()));
  return text ? std::string(text.get()) : std::string("null");
}

}  // namespace

PageDialogs::PageDialogs(WebKitWebView* view) : view_(view) {
  connections_.connect<&PageDialogs::on_run_file_chooser>(view, "run-file-chooser", this);
}

// Expires the tokens held by unanswered permission dialogs before the members go, so a late answer
// skips media_decisions_.
PageDialogs::~PageDialogs() { lifetime_.end(); }

bool PageDialogs::show_script_dialog(WebKitScriptDialog* dialog, bool automation) {
  if (automation) return false;
  gtk4::show_script_dialog(window_of(GTK_WIDGET(view_)), dialog,
                           origin_of(webkit_web_view_get_uri(view_)));
  return true;
}

void PageDialogs::ask_media(WebKitUserMediaPermissionRequest* request) {
  auto* permission = WEBKIT_PERMISSION_REQUEST(request);
  const core::MediaRequestKind kind{
      webkit_user_media_permission_is_for_video_device(request) != FALSE,
      webkit_user_media_permission_is_for_audio_device(request) != FALSE};
  // Display capture is denied without asking, as is a request that names neither camera nor
  // microphone.
  if (webkit_user_media_permission_is_for_display_device(request) ||
      (!kind.camera && !kind.microphone)) {
    webkit_permission_request_deny(permission);
    return;
  }
  const std::string origin = origin_of(webkit_web_view_get_uri(view_));
  // An empty result means no remembered answer; a remembered refusal is a present value holding
  // false, so it denies here without a dialog.
  if (const auto known = media_decisions_.find(origin, kind)) {
    if (*known)
      webkit_permission_request_allow(permission);
    else
      webkit_permission_request_deny(permission);
    return;
  }
  // The answer comes after this method has returned, so the callback holds its own reference to
  // the request. The origin is copied too: the view may show another page by then, and the answer
  // belongs to the one that asked.
  ask_media_permission(window_of(GTK_WIDGET(view_)), origin, kind,
                       [held = glib::ref_gobject(permission), origin, kind,
                        alive = lifetime_.token(), this](bool allowed) {
                         // Only the remembering needs this object; the request is answered either
                         // way.
                         if (!alive.expired()) media_decisions_.remember(origin, kind, allowed);
                         if (allowed)
                           webkit_permission_request_allow(held.get());
                         else
                           webkit_permission_request_deny(held.get());
                       });
}

// TRUE tells the engine the request is taken, so its default chooser stays away.
gboolean PageDialogs::on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request) {
  run_file_chooser(window_of(GTK_WIDGET(view)), request);
  return TRUE;
}

}  // namespace vask::gtk4
