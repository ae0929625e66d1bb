// SPDX-License-Identifier: MIT
#include "shell/gtk/script_dialog.h"

#include <cstddef>
#include <limits>
#include <memory>

#include "shell/core/dialog_text.h"
#include "shell/core/translate.h"
#include "shell/glib/gobject_ptr.h"
#include "shell/glib/signal_connection.h"
#include "shell/glib/valid_utf8.h"
#include "shell/gtk/key_routing.h"
#include "shell/webkit/webkit_ptr.h"

namespace vask::gtk {
namespace {

// A prompt's default text goes into a one-line entry: long enough for any real default.
constexpr core::TextLimits kDefaultTextLimits{std::numeric_limits<std::size_t>::max(), 2000};

// The page's question until it is answered; answering closes it in the engine. Owned by the
// dialog's response handler, so it is answered when the dialog is destroyed, not when its last
// reference goes: the web view may be gone by then.
struct Pending {
  webkit::ScriptDialogPtr dialog;
  GtkEntry* entry = nullptr;  // a prompt's
  bool answered = false;

  void answer(bool accepted) {
    if (answered) return;
    answered = true;
    switch (webkit_script_dialog_get_dialog_type(dialog.get())) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog.get(), accepted ? TRUE : FALSE);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Not set: the page's prompt() returns null.
        if (accepted && entry != nullptr)
          webkit_script_dialog_prompt_set_text(dialog.get(), gtk_entry_get_text(entry));
        break;
      default:
        break;
    }
    webkit_script_dialog_close(dialog.get());
  }

  void on_response(GtkDialog* box, gint response) {
    answer(response == GTK_RESPONSE_OK);
    gtk_widget_destroy(GTK_WIDGET(box));
  }

  ~Pending() { answer(false); }
};

// The message, wrapped anywhere (a line without spaces too) and scrolled past a screenful, so
// the dialog and its buttons always fit on the screen.
GtkWidget* message_view(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 70);
  gtk_label_set_width_chars(GTK_LABEL(label), 30);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0F);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), 400);
  gtk_container_add(GTK_CONTAINER(scrolled), label);
  return scrolled;
}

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
  gtk_container_set_border_width(GTK_CONTAINER(area), 18);
  gtk_box_set_spacing(area, 12);
  gtk_box_pack_start(area, message_view(glib::valid_utf8(shown.text)), FALSE, FALSE, 0);
  if (shown.shortened) {
    GtkWidget* note = gtk_label_new(core::translate("The message was shortened."));
    gtk_style_context_add_class(gtk_widget_get_style_context(note), GTK_STYLE_CLASS_DIM_LABEL);
    gtk_label_set_xalign(GTK_LABEL(note), 0.0F);
    gtk_box_pack_start(area, note, FALSE, FALSE, 0);
  }
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    gtk_dialog_add_button(box, g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(box, g_dgettext("gtk30", "_OK"), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(box, GTK_RESPONSE_OK);

  auto pending = std::make_unique<Pending>();
  pending->dialog.reset(webkit_script_dialog_ref(dialog));
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    GtkWidget* entry = gtk_entry_new();
    const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
    if (initial != nullptr)
      gtk_entry_set_text(
          GTK_ENTRY(entry),
          glib::valid_utf8(core::shorten_for_dialog(initial, kDefaultTextLimits).text).c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(area, entry, FALSE, FALSE, 0);
    pending->entry = GTK_ENTRY(entry);
  }
  GtkEntry* entry = pending->entry;
  // The page waits as long as the dialog is up; whatever ends the dialog answers it.
  glib::connect_for_life<&Pending::on_response>(widget, "response", std::move(pending));
  share_application_shortcuts(GTK_WINDOW(widget), parent);
  gtk_widget_show_all(GTK_WIDGET(area));
  if (entry != nullptr) gtk_widget_grab_focus(GTK_WIDGET(entry));
  gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace vask::gtk
