// SPDX-License-Identifier: MIT
// What a web view's page asks of the user through the client's own dialogs: its alert,
// confirm and prompt, the camera and microphone, and the files of a file input. Each dialog
// goes over the window that holds the view. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include "shell/core/media_permission.h"
#include "shell/glib/main_loop.h"
#include "shell/glib/signal_connection.h"
#include "shell/webkit/engine.h"

namespace vask::gtk4 {

class PageDialogs {
 public:
  // Takes the view's file inputs from here on; must not outlive the view.
  explicit PageDialogs(WebKitWebView* view);
  ~PageDialogs();
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

  // An alert, confirm or prompt the dialog guard let through, titled with the page's origin;
  // true: shown (the handler returns TRUE). Under automation the driver answers only the
  // engine's own dialog: false, nothing shown.
  bool show_script_dialog(WebKitScriptDialog* dialog, bool automation);

  // A request for the camera, the microphone or both: the answer given for the same origin
  // and devices this session, else the user's; anything else is denied.
  void ask_media(WebKitUserMediaPermissionRequest* request);

 private:
  gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request);

  WebKitWebView* view_;  // not owned
  core::MediaDecisions media_decisions_;
  glib::Lifetime lifetime_;  // for answers that come after this is gone
  glib::SignalConnections connections_;
};

}  // namespace vask::gtk4
