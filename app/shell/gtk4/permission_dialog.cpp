// SPDX-License-Identifier: MIT
#include "shell/gtk4/permission_dialog.h"

#include <utility>

#include "shell/core/translate.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk4 {
namespace {

// Answers once, on the first response; a dialog destroyed without one answers no.
class PermissionDialog {
 public:
  PermissionDialog(GtkWidget* window, std::function<void(bool)> done) : done_(std::move(done)) {
    connections_.connect<&PermissionDialog::on_response>(window, "response", this);
    connections_.connect<&PermissionDialog::on_destroy>(window, "destroy", this);
  }
  PermissionDialog(const PermissionDialog&) = delete;
  PermissionDialog& operator=(const PermissionDialog&) = delete;
  // Reports a refusal when the window goes without a response, for example along with its parent;
  // after a response it does nothing.
  ~PermissionDialog() { answer(false); }

 private:
  // Empties done_ before calling it, which is what makes the answer single. On Allow, on_response
  // passes true, then destroying the window deletes this object and the destructor's answer(false)
  // finds done_ empty.
  void answer(bool allowed) {
    if (done_) std::exchange(done_, nullptr)(allowed);
  }

  // Any response but ACCEPT, closing the window included, counts as no. The answer must come
  // before the destroy call: that one runs on_destroy, which deletes this object, so no member may
  // be used after it.
  void on_response(GtkDialog* window, int response) {
    answer(response == GTK_RESPONSE_ACCEPT);
    gtk_window_destroy(GTK_WINDOW(window));
  }

  void on_destroy(GtkWidget*) { delete this; }

  std::function<void(bool)> done_;
  glib::SignalConnections connections_;
};

}  // namespace

void ask_media_permission(GtkWindow* parent, const std::string& origin, core::MediaRequestKind kind,
                          std::function<void(bool allowed)> done) {
  // The question goes in through "%s" so that a percent sign in it stays plain text.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             core::media_permission_question(origin, kind).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), core::translate("Permission"));
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), core::translate("_Don\u2019t Allow"),
                         GTK_RESPONSE_REJECT, core::translate("_Allow"), GTK_RESPONSE_ACCEPT,
                         nullptr);
  // Enter pressed without choosing a button refuses rather than grants.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  new PermissionDialog(dialog, std::move(done));  // owns itself until destroyed
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace vask::gtk4
