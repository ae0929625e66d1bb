// SPDX-License-Identifier: MIT
#include "shell/gtk/reload_keys.h"

#include <string>

#include "shell/gtk/gobject_ptr.h"

namespace vask::gtk {
namespace {

// Binds two window actions to a reload of one web view, with or without the cache. Each action's
// signal connection owns a heap target that refers to the view weakly. The keys go to the
// application the window has at the time of the call, so the window must join it first.
struct Target {
  GWeakRef view;
  bool from_network;
};

void on_activate(GSimpleAction*, GVariant*, gpointer data) {
  auto* target = static_cast<Target*>(data);
  // The strong reference taken here keeps the view alive through the reload.
  auto view = adopt_gobject(static_cast<WebKitWebView*>(g_weak_ref_get(&target->view)));
  if (!view) return;
  if (target->from_network)
    webkit_web_view_reload_bypass_cache(view.get());
  else
    webkit_web_view_reload(view.get());
}

void add_action(GtkWindow* window, WebKitWebView* view, const char* name, bool from_network,
                const char* const* keys) {
  auto action = adopt_gobject(g_simple_action_new(name, nullptr));
  auto* target = new Target{{}, from_network};
  // GObject remembers the address of a weak reference, so the target stays put on the heap and is
  // cleared before it is deleted.
  g_weak_ref_init(&target->view, view);
  g_signal_connect_data(
      action.get(), "activate", G_CALLBACK(on_activate), target,
      [](gpointer data, GClosure*) {
        auto* t = static_cast<Target*>(data);
        g_weak_ref_clear(&t->view);
        delete t;
      },
      GConnectFlags{});
  g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action.get()));
  if (GtkApplication* app = gtk_window_get_application(window))
    gtk_application_set_accels_for_action(app, (std::string("win.") + name).c_str(), keys);
}

}  // namespace

void install_reload_keys(GtkWindow* window, WebKitWebView* view) {
  // Null fails this check too; the cast to GActionMap in add_action relies on it.
  if (!GTK_IS_APPLICATION_WINDOW(window)) return;
  static const char* const reload[] = {"F5", "<Primary>r", nullptr};
  static const char* const from_network[] = {"<Shift>F5", "<Primary><Shift>r", nullptr};
  add_action(window, view, kReloadAction, false, reload);
  add_action(window, view, kReloadFromNetworkAction, true, from_network);
}

}  // namespace vask::gtk
