// SPDX-License-Identifier: MIT
#include "shell/gtk4/file_chooser.h"

#include <vector>

#include "shell/core/translate.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"
#include "shell/gtk4/dialog_window.h"

namespace vask::gtk4 {
namespace {

// The local paths of the chosen files; files without one (a remote location) are left out.
std::vector<glib::GCharPtr> chosen_paths(GtkFileChooser* chooser) {
  std::vector<glib::GCharPtr> paths;
  auto files = glib::adopt_gobject(gtk_file_chooser_get_files(chooser));
  const guint count = files ? g_list_model_get_n_items(files.get()) : 0;
  for (guint i = 0; i < count; ++i) {
    auto file = glib::adopt_gobject(G_FILE(g_list_model_get_item(files.get(), i)));
    if (glib::GCharPtr path(g_file_get_path(file.get())); path) paths.push_back(std::move(path));
  }
  return paths;
}

// The page's request until it is answered; a chooser that goes unanswered cancels it. Lives until
// its window is destroyed (not until the window's last reference goes: the web view may be gone
// by then).
class FileChooser {
 public:
  FileChooser(GtkWidget* window, WebKitFileChooserRequest* request)
      : request_(glib::ref_gobject(request)) {
    connections_.connect<&FileChooser::on_response>(window, "response", this);
    connections_.connect<&FileChooser::on_destroy>(window, "destroy", this);
    GtkEventController* keys = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    connections_.connect<&FileChooser::on_event>(keys, "event", this);
    gtk_widget_add_controller(window, keys);  // the window owns the controller
  }
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;
  ~FileChooser() {
    if (!answered_) webkit_file_chooser_request_cancel(request_.get());
  }

 private:
  void on_response(GtkDialog* window, int response) {
    answered_ = true;
    std::vector<glib::GCharPtr> paths;
    if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(window));
    if (paths.empty()) {
      webkit_file_chooser_request_cancel(request_.get());
    } else {
      std::vector<const gchar*> names;
      for (const auto& path : paths) names.push_back(path.get());
      names.push_back(nullptr);
      webkit_file_chooser_request_select_files(request_.get(), names.data());
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }

  // A key the page did not consume goes back to the window it was typed in; should it reach
  // the chooser that the page's handler of that very key opened, it would land in the
  // chooser's search. Only keys typed in the chooser (or a popup of its own) are its own.
  gboolean on_event(GtkEventControllerLegacy* controller, GdkEvent* event) {
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type != GDK_KEY_PRESS && type != GDK_KEY_RELEASE) return FALSE;
    GtkNative* native = gtk_native_get_for_surface(gdk_event_get_surface(event));
    GtkWidget* chooser = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    const bool own = native != nullptr && GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(native))) ==
                                              GTK_WIDGET(gtk_widget_get_root(chooser));
    return own ? FALSE : TRUE;
  }

  void on_destroy(GtkWidget*) { delete this; }

  glib::GObjectPtr<WebKitFileChooserRequest> request_;
  bool answered_ = false;
  glib::SignalConnections connections_;
};

}  // namespace

void run_file_chooser(GtkWindow* parent, WebKitFileChooserRequest* request) {
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
  // A dialog in this process, not the desktop portal's, so that the shell's shortcuts work in it.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      core::translate(multiple ? "Choose Files" : "Choose File"), parent,
      GTK_FILE_CHOOSER_ACTION_OPEN, g_dgettext("gtk40", "_Cancel"), GTK_RESPONSE_CANCEL,
      g_dgettext("gtk40", "_Open"), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
  const gchar* const* types = webkit_file_chooser_request_get_mime_types(request);
  if (types != nullptr && types[0] != nullptr) {
    // The page's accept list, with an escape to every file as a browser offers.
    auto accepted = glib::adopt_gobject(gtk_file_filter_new());
    gtk_file_filter_set_name(accepted.get(), core::translate("Accepted Files"));
    for (auto* t = types; *t != nullptr; ++t) gtk_file_filter_add_mime_type(accepted.get(), *t);
    gtk_file_chooser_add_filter(chooser, accepted.get());
    auto all = glib::adopt_gobject(gtk_file_filter_new());
    gtk_file_filter_set_name(all.get(), core::translate("All Files"));
    gtk_file_filter_add_pattern(all.get(), "*");
    gtk_file_chooser_add_filter(chooser, all.get());
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  new FileChooser(dialog, request);  // owns itself until destroyed
  share_application_shortcuts(GTK_WINDOW(dialog), parent);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace vask::gtk4
