// SPDX-License-Identifier: MIT
#include "shell/gtk/find_bar.h"

#include <string>
#include <vector>

#include "shell/core/translate.h"

namespace vask::gtk {
namespace {

// Lays a search strip over the top corner of the page and drives WebKit's find controller from it.
// Typing starts a new search and a separate count, while Enter and the arrow buttons step through
// the matches. Results come back later through the controller's signals; the handlers record them
// in matches_, and show_matches() copies its text to the label. The bar also registers itself on
// the window under kWindowKey, which is how of() finds it.
constexpr const char* kWindowKey = "vask-find-bar";
constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// As good as no limit: 4294967294 with a 32-bit guint. Searching and counting share it.
constexpr guint kMaxMatches = G_MAXUINT - 1;

// The button shows only an icon, so the name is also set as its accessible name; without that a
// screen reader would have no text to read.
GtkWidget* icon_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(button, name);
  atk_object_set_name(gtk_widget_get_accessible(button), name);
  return button;
}

}  // namespace

FindBar::FindBar(GtkWindow* window, GtkOverlay* overlay, WebKitWebView* view)
    : window_(window),
      view_(glib::ref_gobject(view)),
      finder_(webkit_web_view_get_find_controller(view)) {
  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_halign(bar_, GTK_ALIGN_END);
  gtk_widget_set_valign(bar_, GTK_ALIGN_START);
  gtk_widget_set_margin_end(bar_, 12);
  gtk_widget_set_margin_top(bar_, 8);
  gtk_container_set_border_width(GTK_CONTAINER(bar_), 4);
  // Over the page it needs a background of its own.
  gtk_style_context_add_class(gtk_widget_get_style_context(bar_), GTK_STYLE_CLASS_BACKGROUND);
  // A show_all on the window must not reveal the bar. It also would not reach the children, so
  // each is shown by itself below and only the bar's own visibility changes later.
  gtk_widget_set_no_show_all(bar_, TRUE);

  const char* find_text = core::translate("Find in page");
  entry_ = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), find_text);
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 24);
  atk_object_set_name(gtk_widget_get_accessible(entry_), find_text);
  label_ = gtk_label_new("");
  gtk_style_context_add_class(gtk_widget_get_style_context(label_), GTK_STYLE_CLASS_DIM_LABEL);
  GtkWidget* previous = icon_button("go-up-symbolic", core::translate("Previous match"));
  GtkWidget* next = icon_button("go-down-symbolic", core::translate("Next match"));
  GtkWidget* done = icon_button("window-close-symbolic", core::translate("Close the find bar"));
  for (GtkWidget* child : {entry_, label_, previous, next, done}) {
    gtk_container_add(GTK_CONTAINER(bar_), child);
    gtk_widget_show(child);
    // The extra reference keeps the widget's memory valid after GTK has destroyed the window's
    // tree, so the plain pointers kept here do not dangle.
    held_.push_back(glib::ref_gobject(child));
  }
  gtk_overlay_add_overlay(overlay, bar_);
  held_.push_back(glib::ref_gobject(bar_));

  connections_.connect<&FindBar::on_search_changed>(entry_, "search-changed", this);
  connections_.connect<&FindBar::on_entry_key>(entry_, "key-press-event", this);
  connections_.connect<&FindBar::on_previous>(previous, "clicked", this);
  connections_.connect<&FindBar::on_next>(next, "clicked", this);
  connections_.connect<&FindBar::on_done>(done, "clicked", this);
  // What a search or step found is one match after a step: the total comes from counting.
  connections_.connect<&FindBar::on_counted>(finder_, "counted-matches", this);
  connections_.connect<&FindBar::on_failed>(finder_, "failed-to-find-text", this);
  g_object_set_data(G_OBJECT(window_), kWindowKey, this);
}

// Handlers go first, so that no signal reaches a bar that is being torn down. The window's entry
// is cleared only if it still names this bar: when MainWindow::set_content replaces the bar, the
// new one registers before the old one is destroyed.
FindBar::~FindBar() {
  connections_.disconnect_all();
  if (g_object_get_data(G_OBJECT(window_), kWindowKey) == this)
    g_object_set_data(G_OBJECT(window_), kWindowKey, nullptr);
}

FindBar* FindBar::of(GtkWindow* window) {
  return static_cast<FindBar*>(g_object_get_data(G_OBJECT(window), kWindowKey));
}

void FindBar::open() {
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(entry_);  // selects the text
}

// With the bar hidden or the entry empty there is nothing to step through, so the call opens the
// bar instead.
void FindBar::step(bool forward) {
  if (!shown() || gtk_entry_get_text_length(GTK_ENTRY(entry_)) == 0) {
    open();
    return;
  }
  matches_.step(forward);
  if (forward)
    webkit_find_controller_search_next(finder_);
  else
    webkit_find_controller_search_previous(finder_);
  count();  // the page may have changed
  show_matches();
}

// Finishing the search removes its highlights from the page. The entry keeps its text, so the next
// open() offers it again, and focus returns to the page.
void FindBar::close() {
  if (!shown()) return;
  webkit_find_controller_search_finish(finder_);
  gtk_widget_hide(bar_);
  gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
}

// Only asks for the total; the answer arrives in on_counted(). Text and options must be those of
// the search, or the total would not fit the highlighted matches.
void FindBar::count() {
  webkit_find_controller_count_matches(finder_, gtk_entry_get_text(GTK_ENTRY(entry_)), kOptions,
                                       kMaxMatches);
}

void FindBar::show_matches() { gtk_label_set_text(GTK_LABEL(label_), matches_.text().c_str()); }

// An empty entry ends the search and clears the matches, so no highlights or old total stay
// behind.
void FindBar::on_search_changed(GtkSearchEntry* entry) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder_);
    matches_.clear();
  } else {
    matches_.new_search();
    webkit_find_controller_search(finder_, text, kOptions, kMaxMatches);
    count();
  }
  show_matches();
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      // Enter alone gives true and steps forward; with Shift held the masked bit is set, the
      // comparison gives false and the step goes back.
      step((event->state & GDK_SHIFT_MASK) == 0);
      return TRUE;
    case GDK_KEY_Escape:
      close();
      return TRUE;
    default:
      return FALSE;
  }
}

void FindBar::on_counted(WebKitFindController*, guint found) {
  matches_.found(found);
  show_matches();
}

void FindBar::on_failed(WebKitFindController*) {
  matches_.failed();
  show_matches();
}

}  // namespace vask::gtk
