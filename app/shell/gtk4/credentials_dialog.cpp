// SPDX-License-Identifier: MIT
#include "shell/gtk4/credentials_dialog.h"

#include <string>
#include <string_view>

#include "shell/core/dialog_text.h"
#include "shell/core/fill_in.h"
#include "shell/core/translate.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"
#include "shell/glib/valid_utf8.h"
#include "shell/gtk4/dialog_window.h"
#include "shell/webkit/webkit_ptr.h"

namespace vask::gtk4 {
namespace {

// Adds one row, label in column 0 and entry in column 1, and returns the entry, which the grid
// then owns. Enter in it triggers the dialog's default response.
GtkEditable* add_field(GtkGrid* grid, int row, const char* label_text, const char* initial) {
  GtkWidget* label = gtk_label_new_with_mnemonic(label_text);
  gtk_label_set_xalign(GTK_LABEL(label), 1.0F);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_widget_set_hexpand(entry, TRUE);
  if (initial != nullptr) gtk_editable_set_text(GTK_EDITABLE(entry), initial);
  // Ties the label's underlined letter to the entry, so Alt with that letter focuses it.
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
  gtk_grid_attach(grid, label, 0, row, 1, 1);
  gtk_grid_attach(grid, entry, 1, row, 1, 1);
  return GTK_EDITABLE(entry);
}

// The request until it is answered. Lives until its window is destroyed (not until the window's
// last reference goes: the web view may be gone by then); whatever ends the window answers the
// request, unless the engine gave it up first.
class CredentialsDialog {
 public:
  CredentialsDialog(GtkWidget* window, WebKitAuthenticationRequest* request, GtkEditable* user,
                    GtkEditable* password)
      : window_(window), request_(glib::ref_gobject(request)), user_(user), password_(password) {
    connections_.connect<&CredentialsDialog::on_response>(window, "response", this);
    connections_.connect<&CredentialsDialog::on_destroy>(window, "destroy", this);
    connections_.connect<&CredentialsDialog::on_cancelled>(request, "cancelled", this);
  }
  CredentialsDialog(const CredentialsDialog&) = delete;
  CredentialsDialog& operator=(const CredentialsDialog&) = delete;
  // Covers the ends without a response, such as the parent's destruction; after an answer it does
  // nothing.
  ~CredentialsDialog() { answer(false); }

 private:
  void answer(bool accepted) {
    // A response leads here twice: from on_response, then from the destructor as the window is
    // destroyed. The flag lets the first answer stand.
    if (answered_) return;
    answered_ = true;
    if (accepted) {
      // The entries are read here, so the window must still exist; on_response therefore answers
      // before it destroys the window.
      webkit::CredentialPtr credential(
          webkit_credential_new(gtk_editable_get_text(user_), gtk_editable_get_text(password_),
                                WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION));
      webkit_authentication_request_authenticate(request_.get(), credential.get());
    } else {
      // Going on without credentials: the page gets the server's 401, as in a browser.
      webkit_authentication_request_authenticate(request_.get(), nullptr);
    }
  }

  void on_response(GtkDialog* window, int response) {
    // Cancel, Escape and closing the window arrive as other codes than OK and count as a refusal.
    answer(response == GTK_RESPONSE_OK);
    // This ends in on_destroy, which deletes this object, so no member may be touched afterwards.
    gtk_window_destroy(GTK_WINDOW(window));
  }

  void on_cancelled(WebKitAuthenticationRequest*) {
    // Marked as answered first, so that the destructor does not answer a request the engine has
    // given up.
    answered_ = true;
    gtk_window_destroy(GTK_WINDOW(window_));
  }

  void on_destroy(GtkWidget*) { delete this; }

  GtkWidget* window_;  // owns this
  // A reference of its own, as the request must stay valid until the user answers.
  glib::GObjectPtr<WebKitAuthenticationRequest> request_;
  GtkEditable* user_;      // children of the window
  GtkEditable* password_;  //
  bool answered_ = false;
  glib::SignalConnections connections_;
};

}  // namespace

void ask_credentials(GtkWindow* parent, WebKitAuthenticationRequest* request) {
  const char* host = webkit_authentication_request_get_host(request);
  // A null host leaves just the colon and the port, for instance :443.
  const std::string where = std::string(host != nullptr ? host : "") + ":" +
                            std::to_string(webkit_authentication_request_get_port(request));
  // The text goes in as an argument to "%s", so a percent sign in the host is not taken for a
  // format.
  GtkWidget* widget = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      core::fill_in(core::translate("%s asks for a user name and password."),
                    glib::valid_utf8(where))
          .c_str());
  GtkDialog* box = GTK_DIALOG(widget);
  gtk_window_set_title(GTK_WINDOW(widget), core::translate("Authentication Required"));

  const char* realm = webkit_authentication_request_get_realm(request);
  if (realm != nullptr && *realm != '\0') {
    const core::ShortenedText shown = core::shorten_for_dialog(realm, core::kRealmLimits);
    // The server's words stand in quotation marks after a lead-in, which sets them apart from the
    // dialog's own; the note about shortening goes after the closing mark.
    std::string said = core::fill_in(core::translate("The server says: \u201c%s\u201d"),
                                     glib::valid_utf8(shown.text));
    if (shown.shortened) said += std::string("\n") + core::translate("The message was shortened.");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", said.c_str());
  }
  GtkWidget* message_area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
  // A realm or host without spaces wraps too, rather than widen the dialog past the screen.
  for (GtkWidget* child = gtk_widget_get_first_child(message_area); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_LABEL(child)) gtk_label_set_wrap_mode(GTK_LABEL(child), PANGO_WRAP_WORD_CHAR);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  // May be null. It is held to the end of the function, as the user name read from it belongs to
  // it.
  webkit::CredentialPtr proposed(webkit_authentication_request_get_proposed_credential(request));
  GtkEditable* user =
      add_field(GTK_GRID(grid), 0, core::translate("_User name:"),
                proposed ? webkit_credential_get_username(proposed.get()) : nullptr);
  // Starts empty even when the proposed credential has a password.
  GtkEditable* password = add_field(GTK_GRID(grid), 1, core::translate("_Password:"), nullptr);
  gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(password), GTK_INPUT_PURPOSE_PASSWORD);
  gtk_box_append(GTK_BOX(message_area), grid);

  // This label comes from GTK's own message catalogue.
  gtk_dialog_add_button(box, g_dgettext("gtk40", "_Cancel"), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(box, core::translate("_Log In"), GTK_RESPONSE_OK);
  // Enter in either field gives this response, through the activates-default setting of add_field.
  gtk_dialog_set_default_response(box, GTK_RESPONSE_OK);

  new CredentialsDialog(widget, request, user, password);  // owns itself until destroyed
  share_application_shortcuts(GTK_WINDOW(widget), parent);
  gtk_window_set_focus(GTK_WINDOW(widget), GTK_WIDGET(user));
  gtk_window_present(GTK_WINDOW(widget));
}

// window_of gives null for a view outside a window; the dialog then has no parent and joins no
// application.
void ask_credentials_over(WebKitWebView* view, WebKitAuthenticationRequest* request) {
  ask_credentials(window_of(GTK_WIDGET(view)), request);
}

}  // namespace vask::gtk4
