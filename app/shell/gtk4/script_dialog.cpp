// SPDX-License-Identifier: MIT
#include "shell/gtk4/script_dialog.h"

#include <cstddef>
#include <limits>

#include "shell/core/dialog_text.h"
#include "shell/core/translate.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"
#include "shell/glib/valid_utf8.h"
#include "shell/gtk4/dialog_window.h"
#include "shell/webkit/webkit_ptr.h"

namespace vask::gtk4 {
namespace {

// A prompt's default text goes into a one-line entry: long enough for any real default.
constexpr core::TextLimits kDefaultTextLimits{std::numeric_limits<std::size_t>::max(), 2000};

// The message, wrapped anywhere (a line without spaces too) and scrolled past a screenful, so
// the dialog and its buttons always fit on the screen.
GtkWidget* message_view(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 70);
  gtk_label_set_width_chars(GTK_LABEL(label), 30);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0F);
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), 400);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), label);
  return scrolled;
}

// The page's question until it is answered; answering closes it in the engine. Lives until its
// window is destroyed (not until the window's last reference goes: the web view may be gone
// by then), and whatever ends the window answers the question.
class ScriptDialog {
 public:
  ScriptDialog(GtkWidget* window, WebKitScriptDialog* dialog, GtkEditable* entry)
      : dialog_(webkit_script_dialog_ref(dialog)), entry_(entry) {
    connections_.connect<&ScriptDialog::on_response>(window, "response", this);
    connections_.connect<&ScriptDialog::on_destroy>(window, "destroy", this);
  }
  ScriptDialog(const ScriptDialog&) = delete;
  ScriptDialog& operator=(const ScriptDialog&) = delete;
  ~ScriptDialog() { answer(false); }

 private:
  void answer(bool accepted) {
    if (answered_) return;
    answered_ = true;
    WebKitScriptDialog* dialog = dialog_.get();
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, accepted ? TRUE : FALSE);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Not set: the page's prompt() returns null.
        if (accepted && entry_ != nullptr)
          webkit_script_dialog_prompt_set_text(dialog, gtk_editable_get_text(entry_));
        break;
      default:
        break;
    }
    webkit_script_dialog_close(dialog);
  }

  void on_response(GtkDialog* window, int response) {
    answer(response == GTK_RESPONSE_OK);
    gtk_window_destroy(GTK_WINDOW(window));
  }

  void on_destroy(GtkWidget*) { delete this; }

  webkit::ScriptDialogPtr dialog_;
  GtkEditable* entry_;  // a prompt's; a child of the window
  bool answered_ = false;
  glib::SignalConnections connections_;
};

}  // namespace

void show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const std::string& title) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const char* message = webkit_script_dialog_get_message(dialog);
  const core::ShortenedText shown =
      core::shorten_for_dialog(message != nullptr ? message : "", core::kScriptDialogLimits);

  GtkWidget* widget = gtk_dialog_new_with_buttons(
      title.c_str(), parent,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), nullptr,
      nullptr);
  GtkDialog* box = GTK_DIALOG(widget);
  gtk_window_set_resizable(GTK_WINDOW(widget), FALSE);
  GtkBox* area = GTK_BOX(gtk_dialog_get_content_area(box));
  gtk_widget_set_margin_top(GTK_WIDGET(area), 18);
  gtk_widget_set_margin_bottom(GTK_WIDGET(area), 18);
  gtk_widget_set_margin_start(GTK_WIDGET(area), 18);
  gtk_widget_set_margin_end(GTK_WIDGET(area), 18);
  gtk_box_set_spacing(area, 12);
  gtk_box_append(area, message_view(glib::valid_utf8(shown.text)));
  if (shown.shortened) {
    GtkWidget* note = gtk_label_new(core::translate("The message was shortened."));
    gtk_widget_add_css_class(note, "dim-label");
    gtk_label_set_xalign(GTK_LABEL(note), 0.0F);
    gtk_box_append(area, note);
  }
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    gtk_dialog_add_button(box, g_dgettext("gtk40", "_Cancel"), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(box, g_dgettext("gtk40", "_OK"), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(box, GTK_RESPONSE_OK);

  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
    if (initial != nullptr)
      gtk_editable_set_text(
          GTK_EDITABLE(entry),
          glib::valid_utf8(core::shorten_for_dialog(initial, kDefaultTextLimits).text).c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_append(area, entry);
  }
  // The page waits as long as the dialog is up; the dialog owns itself until it is destroyed.
  new ScriptDialog(widget, dialog, entry != nullptr ? GTK_EDITABLE(entry) : nullptr);
  share_application_shortcuts(GTK_WINDOW(widget), parent);
  if (entry != nullptr) gtk_window_set_focus(GTK_WINDOW(widget), entry);
  gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace vask::gtk4
