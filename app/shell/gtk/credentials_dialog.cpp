// SPDX-License-Identifier: MIT
#include "shell/gtk/credentials_dialog.h"

#include <memory>
#include <string>
#include <string_view>

#include "shell/core/dialog_text.h"
#include "shell/core/fill_in.h"
#include "shell/core/translate.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"
#include "shell/glib/valid_utf8.h"
#include "shell/gtk/key_routing.h"
#include "shell/webkit/webkit_ptr.h"

namespace vask::gtk {
namespace {

// The engine's request until it is answered; owned by the dialog's response handler, so it goes
// when the dialog is destroyed, not when its last reference goes: the web view may be gone by
// then.
struct Pending {
  // This reference keeps the request valid until the dialog has answered it.
  glib::GObjectPtr<WebKitAuthenticationRequest> request;
  GtkWidget* dialog = nullptr;  // the dialog this belongs to
  GtkEntry* user = nullptr;
  GtkEntry* password = nullptr;
  glib::SignalConnection cancelled;  // the request's
  bool answered = false;

  void answer(bool accepted) {
    if (answered) return;
    // Set before the engine is called, so the request is answered once even though the destructor
    // calls answer again.
    answered = true;
    if (accepted) {
      // The entries are read here, so an accepting answer must come while the dialog still has its
      // widgets. The destructor passes false and never touches them.
      webkit::CredentialPtr credential(
          webkit_credential_new(gtk_entry_get_text(user), gtk_entry_get_text(password),
                                WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION));
      webkit_authentication_request_authenticate(request.get(), credential.get());
    } else {
      // Going on without credentials: the page gets the server's 401, as in a browser.
      webkit_authentication_request_authenticate(request.get(), nullptr);
    }
  }

  void on_response(GtkDialog* box, gint response) {
    // The answer comes before the destruction, which takes the entries away and releases the
    // handler that owns this object.
    answer(response == GTK_RESPONSE_OK);
    gtk_widget_destroy(GTK_WIDGET(box));
  }

  // The engine gave the request up: nothing left to answer.
  void on_cancelled(WebKitAuthenticationRequest*) {
    // Marked first, because the destructor that follows would otherwise answer a request the
    // engine has dropped.
    answered = true;
    gtk_widget_destroy(dialog);  // deletes this
  }

  ~Pending() {
    // The member would disconnect itself only after this body has run. Doing it first keeps
    // on_cancelled from being called on an object that is already being destroyed while it
    // answers.
    cancelled.disconnect();
    // Does nothing after a response or a cancellation. It matters when the dialog is destroyed
    // without either, for example together with its parent: the request then goes on without
    // credentials.
    answer(false);
  }
};

// Adds one row, with the label in column 0 and the entry in column 1. The grid owns both widgets,
// so the returned entry is borrowed and must not be used after the dialog is destroyed.
GtkEntry* add_field(GtkGrid* grid, int row, const char* label_text, const char* initial) {
  GtkWidget* label = gtk_label_new_with_mnemonic(label_text);
  gtk_label_set_xalign(GTK_LABEL(label), 1.0F);
  GtkWidget* entry = gtk_entry_new();
  // Enter in the field triggers the dialog's default response, which ask_credentials sets to OK.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_widget_set_hexpand(entry, TRUE);
  if (initial != nullptr) gtk_entry_set_text(GTK_ENTRY(entry), initial);
  // The label's underlined letter moves the focus to this entry.
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
  gtk_grid_attach(grid, label, 0, row, 1, 1);
  gtk_grid_attach(grid, entry, 1, row, 1, 1);
  return GTK_ENTRY(entry);
}

}  // namespace

void ask_credentials(GtkWindow* parent, WebKitAuthenticationRequest* request) {
  const char* host = webkit_authentication_request_get_host(request);
  // Host and port are joined as one name, so host "intranet" with port 8080 reads "intranet:8080";
  // a null host leaves just ":8080".
  const std::string where = std::string(host != nullptr ? host : "") + ":" +
                            std::to_string(webkit_authentication_request_get_port(request));
  // The finished text goes in through "%s", so a percent sign in it is not read as a format.
  GtkWidget* widget = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      core::fill_in(core::translate("%s asks for a user name and password."),
                    glib::valid_utf8(where))
          .c_str());
  GtkDialog* box = GTK_DIALOG(widget);
  gtk_window_set_title(GTK_WINDOW(widget), core::translate("Authentication Required"));

  const char* realm = webkit_authentication_request_get_realm(request);
  // A null or empty realm adds no secondary text.
  if (realm != nullptr && *realm != '\0') {
    // The realm is text chosen by the server, so its length is limited before it is shown, and a
    // note on a line of its own tells the user when something was cut.
    const core::ShortenedText shown = core::shorten_for_dialog(realm, core::kRealmLimits);
    std::string said = core::fill_in(core::translate("The server says: \u201c%s\u201d"),
                                     glib::valid_utf8(shown.text));
    if (shown.shortened) said += std::string("\n") + core::translate("The message was shortened.");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", said.c_str());
  }
  // A realm or host without spaces wraps too, rather than widen the dialog past the screen.
  glib::GListPtr labels(gtk_container_get_children(
      GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget)))));
  for (GList* l = labels.get(); l != nullptr; l = l->next)
    if (GTK_IS_LABEL(l->data))
      gtk_label_set_line_wrap_mode(GTK_LABEL(l->data), PANGO_WRAP_WORD_CHAR);

  // The unique_ptr owns the state only until the response handler is connected; from then on the
  // dialog does.
  auto pending = std::make_unique<Pending>();
  pending->request = glib::ref_gobject(request);
  pending->dialog = widget;
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  // Only the user name of a proposed credential is filled in; the password field starts empty.
  webkit::CredentialPtr proposed(webkit_authentication_request_get_proposed_credential(request));
  pending->user =
      add_field(GTK_GRID(grid), 0, core::translate("_User name:"),
                proposed != nullptr ? webkit_credential_get_username(proposed.get()) : nullptr);
  pending->password = add_field(GTK_GRID(grid), 1, core::translate("_Password:"), nullptr);
  gtk_entry_set_visibility(pending->password, FALSE);
  gtk_entry_set_input_purpose(pending->password, GTK_INPUT_PURPOSE_PASSWORD);
  gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget))), grid,
                   FALSE, FALSE, 0);
  gtk_widget_show_all(grid);
  gtk_widget_grab_focus(GTK_WIDGET(pending->user));

  gtk_dialog_add_button(box, g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(box, core::translate("_Log In"), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(box, GTK_RESPONSE_OK);

  // Whatever ends the dialog answers the request, unless the engine gave it up first.
  pending->cancelled =
      glib::SignalConnection::connect<&Pending::on_cancelled>(request, "cancelled", pending.get());
  // This must follow the connection to "cancelled", which still reads the pointer that is moved
  // away here. The state may own that connection because it is on the request, while its own
  // handler is on the dialog.
  glib::connect_for_life<&Pending::on_response>(widget, "response", std::move(pending));
  share_application_shortcuts(GTK_WINDOW(widget), parent);
  gtk_window_present(GTK_WINDOW(widget));
}

void ask_credentials_over(WebKitWebView* view, WebKitAuthenticationRequest* request) {
  // For a view that is in no window GTK returns the topmost widget, not null, so the type is
  // checked and the dialog is then shown without a parent.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  ask_credentials(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, request);
}

}  // namespace vask::gtk
