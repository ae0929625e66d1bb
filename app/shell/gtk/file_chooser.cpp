// SPDX-License-Identifier: MIT
#include "shell/gtk/file_chooser.h"

#include <memory>
#include <vector>

#include "shell/core/translate.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"
#include "shell/gtk/key_routing.h"

namespace vask::gtk {
namespace {

// The page's request until it is answered; a chooser that goes unanswered cancels it. Owned by
// the chooser's response handler, so it is answered when the dialog is destroyed, not when its
// last reference goes: the web view may be gone by then.
struct ChooserState {
  glib::GObjectPtr<WebKitFileChooserRequest> request;
  bool answered = false;
  ~ChooserState() {
    if (!answered) webkit_file_chooser_request_cancel(request.get());
  }

  void on_response(GtkDialog* dialog, gint response) {
    answered = true;
    if (response == GTK_RESPONSE_ACCEPT) {
      std::vector<glib::GCharPtr> owned;
      glib::GSListPtr files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
      for (GSList* f = files.get(); f != nullptr; f = f->next)
        owned.emplace_back(static_cast<gchar*>(f->data));
      std::vector<const gchar*> names;
      for (const auto& name : owned) names.push_back(name.get());
      names.push_back(nullptr);
      if (names.size() > 1)
        webkit_file_chooser_request_select_files(request.get(), names.data());
      else
        webkit_file_chooser_request_cancel(request.get());
    } else {
      webkit_file_chooser_request_cancel(request.get());
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }
};

// A key the page did not consume goes back to the window it was typed in; while the chooser
// that the page's handler of that very key opened has the grab, it would land in the
// chooser's search. Only keys typed in the chooser itself are its own.
gboolean drop_keys_of_other_windows(GtkWidget* chooser, GdkEventKey* event, gpointer) {
  return event->window != gtk_widget_get_window(chooser) ? TRUE : FALSE;
}

}  // namespace

void run_file_chooser(GtkWindow* parent, WebKitFileChooserRequest* request) {
  bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  auto state = std::make_unique<ChooserState>();
  state->request = glib::ref_gobject(request);
  // A dialog in this process, not a native one, so that the shell's shortcuts work in it.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      core::translate(multiple ? "Choose Files" : "Choose File"), parent,
      GTK_FILE_CHOOSER_ACTION_OPEN, g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL,
      g_dgettext("gtk30", "_Open"), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  const gchar* const* types = webkit_file_chooser_request_get_mime_types(request);
  if (types != nullptr && types[0] != nullptr) {
    // The page's accept list, with an escape to every file as a browser offers.
    GtkFileFilter* accepted = gtk_file_filter_new();
    gtk_file_filter_set_name(accepted, core::translate("Accepted Files"));
    for (auto* t = types; *t != nullptr; ++t) gtk_file_filter_add_mime_type(accepted, *t);
    gtk_file_chooser_add_filter(chooser, accepted);  // sinks the new filter
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, core::translate("All Files"));
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  glib::connect_for_life<&ChooserState::on_response>(dialog, "response", std::move(state));
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(drop_keys_of_other_windows), nullptr);
  g_signal_connect(dialog, "key-release-event", G_CALLBACK(drop_keys_of_other_windows), nullptr);
  share_application_shortcuts(GTK_WINDOW(dialog), parent);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace vask::gtk
