// SPDX-License-Identifier: MIT
#include "shell/gtk/permission_dialog.h"

#include <memory>
#include <utility>

#include "shell/core/translate.h"
#include "shell/glib/signal_connection.h"

namespace vask::gtk {

namespace {

// The caller's callback until the user answers.
struct Answer {
  std::function<void(bool allowed)> done;

  void on_response(GtkDialog* dialog, gint response) {
    // Only the Allow button's GTK_RESPONSE_ACCEPT gives true; Escape or closing the window arrives
    // as GTK_RESPONSE_DELETE_EVENT and counts as a refusal. The exchange empties done before the
    // call, so neither a later response nor the destructor answers twice.
    if (done) std::exchange(done, nullptr)(response == GTK_RESPONSE_ACCEPT);
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }

  ~Answer() {
    if (done) done(false);  // destroyed without an answer
  }
};

}  // namespace

// Returns without waiting for the user; done runs later, from the response or with false when the
// dialog is destroyed first.
void ask_media_permission(GtkWindow* parent, const std::string& origin, MediaRequestKind kind,
                          std::function<void(bool allowed)> done) {
  // The question is passed through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             core::media_permission_question(origin, kind).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), core::translate("Permission"));
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), core::translate("_Don\u2019t Allow"),
                         GTK_RESPONSE_REJECT, core::translate("_Allow"), GTK_RESPONSE_ACCEPT,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Lives as long as the dialog; it answers once, on the first response.
  auto answer = std::make_unique<Answer>();
  answer->done = std::move(done);
  glib::connect_for_life<&Answer::on_response>(dialog, "response", std::move(answer));
  gtk_widget_show(dialog);
}

}  // namespace vask::gtk
