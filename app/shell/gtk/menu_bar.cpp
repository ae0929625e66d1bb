// SPDX-License-Identifier: MIT
#include "shell/gtk/menu_bar.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/glib/gobject_ptr.h"
#include "shell/glib/menu_model.h"
#include "shell/gtk/about_dialog.h"
#include "shell/gtk/find_bar.h"
#include "shell/menu/menu_bar_layout.h"
#include "shell/menu/standard_items.h"
#include "shell/menu/window_shortcuts.h"
#include "shell/webkit/before_unload.h"

namespace vask::gtk {

namespace {

using K = menu::StandardItemKind;

constexpr const char* kInstalledKey = "vask-menu-bar-installed";

// Lives as long as the longest-lived action of the installed menu.
struct MenuBarState {
  GtkApplication* app = nullptr;  // not owned: the application owns the actions that own us
  MenuBarActions actions;
  std::map<std::string, menu::AboutDetails> about_details;  // by About item identifier
  AboutDialog about_dialog;
};

struct Command;

struct Binding {
  std::shared_ptr<MenuBarState> state;
  const Command* command;
};

// What an installation registered on the application, so the next one can take it back.
struct Installed {
  std::vector<std::string> actions;
  std::vector<std::string> accelerated;  // detailed action names with accelerators
  gulong pending_menubar = 0;            // "startup" handler that sets the menu bar
};

GtkWindow* active_window(const MenuBarState& state) {
  return gtk_application_get_active_window(state.app);
}

WebKitWebView* first_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  glib::GListPtr children(gtk_container_get_children(GTK_CONTAINER(widget)));
  WebKitWebView* found = nullptr;
  for (GList* l = children.get(); l && !found; l = l->next)
    found = first_web_view(GTK_WIDGET(l->data));
  return found;
}

// The web view that editing commands go to: the focused one, else the window's own.
WebKitWebView* target_web_view(const MenuBarState& state) {
  GtkWindow* window = active_window(state);
  if (!window) return nullptr;
  if (GtkWidget* focus = gtk_window_get_focus(window); focus && WEBKIT_IS_WEB_VIEW(focus))
    return WEBKIT_WEB_VIEW(focus);
  if (state.actions.web_view_for_window)
    if (WebKitWebView* view = state.actions.web_view_for_window(window)) return view;
  return first_web_view(GTK_WIDGET(window));
}

void edit(const MenuBarState& state, const char* command) {
  if (WebKitWebView* view = target_web_view(state))
    webkit_web_view_execute_editing_command(view, command);
}

void zoom_web_view(const MenuBarState& state, double factor) {
  WebKitWebView* view = target_web_view(state);
  if (!view) return;
  double level = factor == 0 ? 1.0 : webkit_web_view_get_zoom_level(view) * factor;
  webkit_web_view_set_zoom_level(view, std::clamp(level, 0.25, 5.0));
}

// The reload and history keys leave the page the way the user asked: the page may ask first.
void reload(const MenuBarState& state, bool from_network) {
  WebKitWebView* view = target_web_view(state);
  if (!view) return;
  webkit::ask_before_leaving(view);
  if (from_network)
    webkit_web_view_reload_bypass_cache(view);
  else
    webkit_web_view_reload(view);
}

void go(const MenuBarState& state, bool forward) {
  WebKitWebView* view = target_web_view(state);
  if (!view) return;
  if (forward ? !webkit_web_view_can_go_forward(view) : !webkit_web_view_can_go_back(view)) return;
  webkit::ask_before_leaving(view);
  if (forward)
    webkit_web_view_go_forward(view);
  else
    webkit_web_view_go_back(view);
}

bool is_full_screen(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

template <typename F>
void for_each_window(const MenuBarState& state, F&& f) {
  // Copy first: the effect may change the list.
  glib::GListPtr windows(g_list_copy(gtk_application_get_windows(state.app)));
  for (GList* l = windows.get(); l; l = l->next) f(GTK_WINDOW(l->data));
}

void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

void toggle_full_screen(GtkWindow* window) {
  if (is_full_screen(window))
    gtk_window_unfullscreen(window);
  else
    gtk_window_fullscreen(window);
}

// What a command needs before it runs. A dialog such as About can only be closed, so the
// commands on the window itself want one of the application's windows.
enum class Needs { Nothing, Window, ApplicationWindow };

struct Invocation {
  MenuBarState& state;
  GtkWindow* window;   // the active window; null when there is none and the command needs none
  const char* target;  // the action's string parameter, if any
};

// An action of the menu bar and its handler.
struct Command {
  std::string_view action;
  Needs needs;
  void (*run)(const Invocation&);
};

constexpr Command kCommands[] = {
    {"copy", Needs::Nothing,
     [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_COPY); }},
    {"cut", Needs::Nothing, [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_CUT); }},
    {"paste", Needs::Nothing,
     [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_PASTE); }},
    {"paste-as-plain-text", Needs::Nothing,
     [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT); }},
    {"delete", Needs::Nothing, [](const Invocation& i) { edit(i.state, "Delete"); }},
    {"select-all", Needs::Nothing,
     [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
    {"undo", Needs::Nothing,
     [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_UNDO); }},
    {"redo", Needs::Nothing,
     [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_REDO); }},
    {"actual-size", Needs::Nothing, [](const Invocation& i) { zoom_web_view(i.state, 0); }},
    {"zoom-in", Needs::Nothing, [](const Invocation& i) { zoom_web_view(i.state, 1.1); }},
    {"zoom-out", Needs::Nothing, [](const Invocation& i) { zoom_web_view(i.state, 1 / 1.1); }},
    {"hide", Needs::Nothing,
     [](const Invocation& i) { for_each_window(i.state, gtk_window_iconify); }},
    {"show-all", Needs::Nothing,
     [](const Invocation& i) { for_each_window(i.state, gtk_window_deiconify); }},
    {"bring-all-to-front", Needs::Nothing,
     [](const Invocation& i) { for_each_window(i.state, gtk_window_present); }},
    {"quit", Needs::Nothing,
     [](const Invocation& i) {
       if (i.state.actions.quit)
         i.state.actions.quit();
       else
         g_application_quit(G_APPLICATION(i.state.app));
     }},
    {"about", Needs::Nothing,
     [](const Invocation& i) {
       auto details = i.target ? i.state.about_details.find(i.target) : i.state.about_details.end();
       i.state.about_dialog.show(
           i.state.app, i.window,
           details != i.state.about_details.end() ? details->second : menu::AboutDetails{});
     }},
    {"close-window", Needs::Window,
     [](const Invocation& i) {
       if (i.state.actions.close_window)
         i.state.actions.close_window(i.window);
       else
         gtk_window_close(i.window);
     }},
    {"minimize", Needs::ApplicationWindow,
     [](const Invocation& i) { gtk_window_iconify(i.window); }},
    {"zoom", Needs::ApplicationWindow, [](const Invocation& i) { toggle_maximized(i.window); }},
    {"toggle-full-screen", Needs::ApplicationWindow,
     [](const Invocation& i) { toggle_full_screen(i.window); }},
    {"reload", Needs::ApplicationWindow, [](const Invocation& i) { reload(i.state, false); }},
    {"reload-from-network", Needs::ApplicationWindow,
     [](const Invocation& i) { reload(i.state, true); }},
    {"go-back", Needs::ApplicationWindow, [](const Invocation& i) { go(i.state, false); }},
    {"go-forward", Needs::ApplicationWindow, [](const Invocation& i) { go(i.state, true); }},
    {"find", Needs::ApplicationWindow,
     [](const Invocation& i) {
       if (FindBar* bar = FindBar::of(i.window)) bar->open();
     }},
    {"find-next", Needs::ApplicationWindow,
     [](const Invocation& i) {
       if (FindBar* bar = FindBar::of(i.window)) bar->step(true);
     }},
    {"find-previous", Needs::ApplicationWindow,
     [](const Invocation& i) {
       if (FindBar* bar = FindBar::of(i.window)) bar->step(false);
     }},
    {menu::MENU_EVENT_ACTION, Needs::Nothing,
     [](const Invocation& i) {
       if (i.target && i.state.actions.menu_event) i.state.actions.menu_event(i.target);
     }},
};

constexpr const Command* find_command(std::string_view action) {
  for (const auto& command : kCommands)
    if (command.action == action) return &command;
  return nullptr;
}

static_assert(std::ranges::all_of(menu::STANDARD_ITEMS,
                                  [](const menu::StandardItemRow& row) {
                                    return row.action.empty() || find_command(row.action);
                                  }),
              "every standard item's action has a handler");
static_assert(std::ranges::all_of(menu::WINDOW_SHORTCUTS,
                                  [](const menu::WindowShortcut& row) {
                                    return find_command(row.action) != nullptr;
                                  }),
              "every window shortcut has a handler");

void run_command(MenuBarState& state, const Command& command, GVariant* parameter) {
  const char* target = parameter ? g_variant_get_string(parameter, nullptr) : nullptr;
  GtkWindow* window = active_window(state);
  if (command.needs != Needs::Nothing && !window) return;
  if (command.needs == Needs::ApplicationWindow && !GTK_IS_APPLICATION_WINDOW(window)) return;
  command.run(Invocation{state, window, target});
}

void on_activate(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  run_command(*binding->state, *binding->command, parameter);
}

glib::GObjectPtr<GSimpleAction> new_action(const std::string& name, bool takes_target) {
  return glib::adopt_gobject(
      g_simple_action_new(name.c_str(), takes_target ? G_VARIANT_TYPE_STRING : nullptr));
}

void collect_about_details(const menu::Submenu& submenu,
                           std::map<std::string, menu::AboutDetails>& out) {
  for (const auto& entry : submenu.entries) {
    if (const auto* child = entry.submenu()) {
      collect_about_details(*child, out);
    } else if (const auto* item = entry.standard(); item && item->kind == K::About) {
      out[item->id] = item->about.value_or(menu::AboutDetails{});
    }
  }
}

void remove_previous(GtkApplication* app) {
  auto* installed = static_cast<Installed*>(g_object_get_data(G_OBJECT(app), kInstalledKey));
  if (!installed) return;
  const char* none[] = {nullptr};
  for (const auto& name : installed->accelerated)
    gtk_application_set_accels_for_action(app, name.c_str(), none);
  for (const auto& name : installed->actions)
    g_action_map_remove_action(G_ACTION_MAP(app), name.c_str());
  if (installed->pending_menubar) g_signal_handler_disconnect(app, installed->pending_menubar);
}

void set_menubar_on_startup(GApplication* app, gpointer bar) {
  gtk_application_set_menubar(GTK_APPLICATION(app), G_MENU_MODEL(bar));
  if (auto* installed = static_cast<Installed*>(g_object_get_data(G_OBJECT(app), kInstalledKey))) {
    g_signal_handler_disconnect(app, installed->pending_menubar);
    installed->pending_menubar = 0;
  }
}

}  // namespace

std::optional<std::string> running_application_name() {
  const char* name = g_get_application_name();
  if (!name) return std::nullopt;
  return std::string(name);
}

namespace {

bool is_key_of(GtkApplication* app, std::string_view action, const GdkEventKey* event) {
  const guint mask = gtk_accelerator_get_default_mod_mask();
  glib::GStrvPtr accels(
      gtk_application_get_accels_for_action(app, ("app." + std::string(action)).c_str()));
  for (gchar** accel = accels.get(); accel && *accel; ++accel) {
    guint keyval = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(*accel, &keyval, &mods);
    if (keyval != 0 && gdk_keyval_to_lower(event->keyval) == gdk_keyval_to_lower(keyval) &&
        (event->state & mask) == (mods & mask))
      return true;
  }
  return false;
}

}  // namespace

core::PageRole page_role(GtkApplication* app, const GdkEventKey* event) {
  for (const auto& row : menu::STANDARD_ITEMS)
    if (row.edits_page && is_key_of(app, row.action, event)) return core::PageRole::Edits;
  for (const auto& row : menu::WINDOW_SHORTCUTS)
    if (row.run_in_page && is_key_of(app, row.action, event)) return core::PageRole::Runs;
  return core::PageRole::None;
}

void install_application_menu(GtkApplication* app, const menu::Menu& menu, MenuBarActions actions) {
  remove_previous(app);

  auto state = std::make_shared<MenuBarState>();
  state->app = app;
  state->actions = std::move(actions);
  for (const auto& submenu : menu.submenus) collect_about_details(submenu, state->about_details);

  glib::MenuModel model = glib::build_menu_model(menu::layout_menu_bar(menu));

  auto installed = std::make_unique<Installed>();
  for (const auto& [name, takes_target] : model.actions) {
    auto action = new_action(name, takes_target);
    if (name == menu::DISABLED_ACTION) {
      g_simple_action_set_enabled(action.get(), FALSE);
    } else if (const Command* command = find_command(name)) {
      g_signal_connect_data(
          action.get(), "activate", G_CALLBACK(on_activate), new Binding{state, command},
          [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags{});
    }
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
    installed->actions.push_back(name);
  }
  if (model.needs_disabled_submenu) {
    // A submenu whose action is disabled cannot be opened.
    const std::string name(glib::DISABLED_SUBMENU_ACTION);
    auto action = glib::adopt_gobject(
        g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(FALSE)));
    g_simple_action_set_enabled(action.get(), FALSE);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
    installed->actions.push_back(name);
  }
  if (model.needs_empty_submenu) {
    const std::string name(glib::EMPTY_SUBMENU_ACTION);
    auto action = new_action(name, false);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
    installed->actions.push_back(name);
  }
  for (const auto& [detailed, accels] : model.accelerators) {
    std::vector<const char*> list;
    for (const auto& accel : accels) list.push_back(accel.c_str());
    list.push_back(nullptr);
    gtk_application_set_accels_for_action(app, detailed.c_str(), list.data());
    installed->accelerated.push_back(detailed);
  }
  // The application takes a menu bar only once it is registered; before that, it takes it as
  // soon as it starts up, ahead of any window.
  if (g_application_get_is_registered(G_APPLICATION(app))) {
    gtk_application_set_menubar(app, G_MENU_MODEL(model.bar.get()));
  } else {
    // The handler's data owns the reference until the handler is disconnected.
    installed->pending_menubar = g_signal_connect_data(
        app, "startup", G_CALLBACK(set_menubar_on_startup), model.bar.release(),
        [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags{});
  }
  g_object_set_data_full(G_OBJECT(app), kInstalledKey, installed.release(),
                         [](gpointer data) { delete static_cast<Installed*>(data); });
}

}  // namespace vask::gtk
