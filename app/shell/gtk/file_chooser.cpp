// SPDX-License-Identifier: MIT
#include "shell/gtk/file_chooser.h"

#include <memory>
#include <vector>

#include "shell/core/translate.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_loop.h"

namespace vask::gtk {
namespace {

struct ChooserState {
  GObjectPtr<WebKitFileChooserRequest> request;
  GObjectPtr<GtkFileChooserNative> chooser;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* state = static_cast<ChooserState*>(data);
  WebKitFileChooserRequest* request = state->request.get();
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<GCharPtr> owned;
    GSListPtr files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
    for (GSList* f = files.get(); f != nullptr; f = f->next)
      owned.emplace_back(static_cast<gchar*>(f->data));
    std::vector<const gchar*> names;
    for (const auto& name : owned) names.push_back(name.get());
    names.push_back(nullptr);
    if (names.size() > 1)
      webkit_file_chooser_request_select_files(request, names.data());
    else
      webkit_file_chooser_request_cancel(request);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  // The last reference to the chooser goes with the state, after the signal returns.
  post_to_main([owned = std::unique_ptr<ChooserState>(state)]() mutable { owned.reset(); });
}

}  // namespace

void run_file_chooser(GtkWindow* parent, WebKitFileChooserRequest* request) {
  bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  auto* state = new ChooserState;
  state->request = ref_gobject(request);
  // The buttons are the toolkit's own, translated by it; the title is ours.
  state->chooser = adopt_gobject(gtk_file_chooser_native_new(
      core::translate(multiple ? "Choose Files" : "Choose File"), parent,
      GTK_FILE_CHOOSER_ACTION_OPEN, g_dgettext("gtk30", "_Open"), g_dgettext("gtk30", "_Cancel")));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(state->chooser.get());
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
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(state->chooser.get()), TRUE);
  g_signal_connect(state->chooser.get(), "response", G_CALLBACK(on_response), state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(state->chooser.get()));
}

}  // namespace vask::gtk
