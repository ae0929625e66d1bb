// SPDX-License-Identifier: MIT
#include "shell/gtk4/find_bar.h"

#include "shell/core/translate.h"

namespace vask::gtk4 {
namespace {

// Runs a text search in a web view from a small bar laid over it. A change of the text starts an
// engine search and a count, and Enter or the buttons go through step(), which moves the engine's
// match and counts again. The engine answers later through the finder's signals; on_counted and
// on_failed put the answer in matches_, whose text the label shows. The bar is also stored on its
// window as plain object data, which is how of() finds it.
constexpr const char* kWindowKey = "vask-find-bar";
// Searching and counting share these options, so the total is for the same matches that the search
// steps through.
constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// So high that it sets no practical limit on the matches.
constexpr guint kMaxMatches = G_MAXUINT - 1;

// The button shows just an icon, so the name is set twice: as the tooltip and as the label for
// screen readers. The -1 ends the property list.
GtkWidget* icon_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon);
  gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
  gtk_widget_set_tooltip_text(button, name);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
  return button;
}

}  // namespace

// finder_ belongs to the view and is not referenced itself; the reference in view_ keeps it valid
// for as long as the bar lives.
FindBar::FindBar(GtkWindow* window, GtkOverlay* overlay, WebKitWebView* view)
    : window_(window),
      bar_(glib::ref_gobject(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4))),
      view_(glib::ref_gobject(view)),
      finder_(webkit_web_view_get_find_controller(view)) {
  GtkWidget* bar = bar_.get();
  gtk_widget_set_halign(bar, GTK_ALIGN_END);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_widget_set_margin_end(bar, 12);
  gtk_widget_set_margin_top(bar, 8);
  // Over the page it needs a background of its own.
  gtk_widget_add_css_class(bar, "background");
  gtk_widget_set_visible(bar, FALSE);

  const char* find_text = core::translate("Find in page");
  entry_ = gtk_search_entry_new();
  g_object_set(entry_, "placeholder-text", find_text, nullptr);
  gtk_editable_set_width_chars(GTK_EDITABLE(entry_), 24);
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_PROPERTY_LABEL, find_text,
                                 -1);
  label_ = gtk_label_new("");
  gtk_widget_add_css_class(label_, "dim-label");
  GtkWidget* previous = icon_button("go-up-symbolic", core::translate("Previous match"));
  GtkWidget* next = icon_button("go-down-symbolic", core::translate("Next match"));
  GtkWidget* done = icon_button("window-close-symbolic", core::translate("Close the find bar"));
  for (GtkWidget* child : {entry_, label_, previous, next, done})
    gtk_box_append(GTK_BOX(bar), child);
  gtk_overlay_add_overlay(overlay, bar);

  // Ahead of the entry's own keys: the entry would take Enter and Escape itself.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connections_.connect<&FindBar::on_entry_key>(keys, "key-pressed", this);
  gtk_widget_add_controller(entry_, keys);
  // GtkSearchEntry sends this signal a short while after the last change, not at each letter, so
  // fast typing starts one search instead of several.
  connections_.connect<&FindBar::on_search_changed>(entry_, "search-changed", this);
  connections_.connect<&FindBar::on_previous>(previous, "clicked", this);
  connections_.connect<&FindBar::on_next>(next, "clicked", this);
  connections_.connect<&FindBar::on_done>(done, "clicked", this);
  // What a search or step found is one match after a step: the total comes from counting.
  connections_.connect<&FindBar::on_counted>(finder_, "counted-matches", this);
  connections_.connect<&FindBar::on_failed>(finder_, "failed-to-find-text", this);
  // A bare pointer with no destroy function: the window does not own the bar, and the destructor
  // has to take the pointer away.
  g_object_set_data(G_OBJECT(window_), kWindowKey, this);
}

FindBar::~FindBar() {
  // Handlers go first, so that no signal reaches a half-destroyed bar. The data is cleared just
  // when it still names this bar, because a newer bar on the same window would have replaced it.
  // The window object must still exist here.
  connections_.disconnect_all();
  if (g_object_get_data(G_OBJECT(window_), kWindowKey) == this)
    g_object_set_data(G_OBJECT(window_), kWindowKey, nullptr);
}

FindBar* FindBar::of(GtkWindow* window) {
  return static_cast<FindBar*>(g_object_get_data(G_OBJECT(window), kWindowKey));
}

void FindBar::open() {
  // Shown before the focus is asked for, as a hidden entry cannot take it. The text of the last
  // search is still there, since close() leaves it.
  gtk_widget_set_visible(bar_.get(), TRUE);
  gtk_widget_grab_focus(entry_);  // selects the text
}

void FindBar::step(bool forward) {
  const char* text = gtk_editable_get_text(GTK_EDITABLE(entry_));
  // A hidden bar is opened even if it still holds text, so the first F3 after closing shows the
  // bar and does not move the match.
  if (!shown() || !text || !*text) {
    open();
    return;
  }
  // The kept position moves at once and the label is drawn from it below; the count's answer
  // arrives later and has on_counted draw it again.
  matches_.step(forward);
  if (forward)
    webkit_find_controller_search_next(finder_);
  else
    webkit_find_controller_search_previous(finder_);
  count();  // the page may have changed
  show_matches();
}

void FindBar::close() {
  // Without this, closing a hidden bar would pull the focus to the page from wherever it is.
  if (!shown()) return;
  webkit_find_controller_search_finish(finder_);
  gtk_widget_set_visible(bar_.get(), FALSE);
  gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
}

void FindBar::count() {
  // Returns before the result is known; it comes with the "counted-matches" signal.
  webkit_find_controller_count_matches(finder_, gtk_editable_get_text(GTK_EDITABLE(entry_)),
                                       kOptions, kMaxMatches);
}

void FindBar::show_matches() { gtk_label_set_text(GTK_LABEL(label_), matches_.text().c_str()); }

void FindBar::on_search_changed(GtkSearchEntry* entry) {
  const char* text = gtk_editable_get_text(GTK_EDITABLE(entry));
  // Emptied text ends the engine's search, which removes the highlights, instead of searching for
  // nothing.
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder_);
    matches_.clear();
  } else {
    // Reset before the engine is asked, so that the answers to come are applied to the new search
    // and not to the old position.
    matches_.new_search();
    webkit_find_controller_search(finder_, text, kOptions, kMaxMatches);
    count();
  }
  show_matches();
}

gboolean FindBar::on_entry_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      // Just Shift is looked at: Enter gives step(true), Shift+Enter step(false). TRUE keeps the
      // key from the entry.
      step((state & GDK_SHIFT_MASK) == 0);
      return TRUE;
    case GDK_KEY_Escape:
      close();
      return TRUE;
    default:
      return FALSE;
  }
}

void FindBar::on_counted(WebKitFindController*, guint count) {
  matches_.found(count);
  show_matches();
}

void FindBar::on_failed(WebKitFindController*) {
  matches_.failed();
  show_matches();
}

}  // namespace vask::gtk4
