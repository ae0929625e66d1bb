// SPDX-License-Identifier: MIT
#include "shell/gtk/permission_dialog.h"

#include <memory>
#include <utility>

#include "shell/core/translate.h"

namespace vask::gtk {

void ask_media_permission(GtkWindow* parent, const std::string& origin, MediaRequestKind kind,
                          std::function<void(bool allowed)> done) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             core::media_permission_question(origin, kind).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), core::translate("Permission"));
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), core::translate("_Don\u2019t Allow"),
                         GTK_RESPONSE_REJECT, core::translate("_Allow"), GTK_RESPONSE_ACCEPT,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  auto* callback = new std::function<void(bool)>(std::move(done));
  // The closure lives as long as the dialog; it answers once, on the first response.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* cb = static_cast<std::function<void(bool)>*>(data);
        if (*cb) std::exchange(*cb, nullptr)(response == GTK_RESPONSE_ACCEPT);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      callback,
      +[](gpointer data, GClosure*) {
        auto* cb = static_cast<std::function<void(bool)>*>(data);
        if (*cb) (*cb)(false);  // destroyed without an answer
        delete cb;
      },
      GConnectFlags(0));
  gtk_widget_show(dialog);
}

}  // namespace vask::gtk
