// SPDX-License-Identifier: MIT
#include "shell/gtk4/menu_bar.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/glib/gobject_ptr.h"
#include "shell/glib/menu_model.h"
#include "shell/glib/signal_connection.h"
#include "shell/gtk4/find_bar.h"
#include "shell/menu/menu_actions.h"
#include "shell/menu/menu_bar_layout.h"
#include "shell/menu/standard_items.h"
#include "shell/webkit/before_unload.h"

namespace vask::gtk4 {

namespace {

using K = menu::StandardItemKind;

// Both records hang on the application object under separate keys because they live differently:
// the installation is freed and replaced with each new menu, while the shortcut list stays the
// same object, since the windows' controllers hold it.
constexpr const char* kInstalledKey = "vask-menu-bar-installed";
constexpr const char* kShortcutsKey = "vask-application-shortcuts";

// One installation's bindings share this through a shared_ptr. It is filled before the first
// action exists; the handlers then only read it.
struct MenuBarState {
  GtkApplication* app = nullptr;  // not owned: the application owns the actions that own us
  MenuBarActions actions;
  std::map<std::string, menu::AboutDetails> about_details;  // by About item identifier
};

GtkWindow* active_window(const MenuBarState& state) {
  return gtk_application_get_active_window(state.app);
}

// Depth first, with the widget itself counted: the first view in child order wins, however deep it
// sits. Null when the tree holds none.
WebKitWebView* first_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    if (WebKitWebView* found = first_web_view(child)) return found;
  return nullptr;
}

// The web view that editing commands go to: the focused one, else the window's own.
WebKitWebView* target_web_view(const MenuBarState& state) {
  GtkWindow* window = active_window(state);
  if (!window) return nullptr;
  // Climbs from the focused widget to the window, so focus on a widget inside a web view counts
  // for that view. Focus elsewhere, in an entry for instance, falls through to the lookups below.
  for (GtkWidget* focus = gtk_window_get_focus(window); focus; focus = gtk_widget_get_parent(focus))
    if (WEBKIT_IS_WEB_VIEW(focus)) return WEBKIT_WEB_VIEW(focus);
  // The callback may be unset or give null; both lead on to the search of the widget tree.
  if (state.actions.web_view_for_window)
    if (WebKitWebView* view = state.actions.web_view_for_window(window)) return view;
  return first_web_view(GTK_WIDGET(window));
}

void edit(const MenuBarState& state, const char* command) {
  if (WebKitWebView* view = target_web_view(state))
    webkit_web_view_execute_editing_command(view, command);
}

// `factor` multiplies the current level, except that 0 stands for a return to 1.0. Zooming out
// passes 1 / 1.1, the inverse of zooming in, so one step each way ends where it began unless the
// clamp cut in.
void zoom_web_view(const MenuBarState& state, double factor) {
  WebKitWebView* view = target_web_view(state);
  if (!view) return;
  // With the level at 4.8, a factor of 1.1 gives 5.28, which is held at 5.0; one step out from
  // there gives about 4.55, not 4.8.
  double level = factor == 0 ? 1.0 : webkit_web_view_get_zoom_level(view) * factor;
  webkit_web_view_set_zoom_level(view, std::clamp(level, 0.25, 5.0));
}

// The reload and history keys leave the page the way the user asked: the page may ask first.
void reload(const MenuBarState& state, bool from_network) {
  WebKitWebView* view = target_web_view(state);
  if (!view) return;
  // Has to come before the load call below, which is what makes the page leave.
  webkit::ask_before_leaving(view);
  if (from_network)
    webkit_web_view_reload_bypass_cache(view);
  else
    webkit_web_view_reload(view);
}

void go(const MenuBarState& state, bool forward) {
  WebKitWebView* view = target_web_view(state);
  if (!view) return;
  // Tested before ask_before_leaving, so a key with no history entry to go to does not prepare the
  // page for a departure that will not happen.
  if (forward ? !webkit_web_view_can_go_forward(view) : !webkit_web_view_can_go_back(view)) return;
  webkit::ask_before_leaving(view);
  if (forward)
    webkit_web_view_go_forward(view);
  else
    webkit_web_view_go_back(view);
}

// The copy is of the list's nodes alone and takes no reference on the windows, so `f` must not
// destroy a window that is still to come.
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
  if (gtk_window_is_fullscreen(window))
    gtk_window_unfullscreen(window);
  else
    gtk_window_fullscreen(window);
}

// Lives for one activation only: `state` belongs to the binding and `target` to the action's
// parameter, so a handler that needs either later must copy it.
struct Invocation {
  MenuBarState& state;
  GtkWindow* window;   // the active window; null when there is none and the command needs none
  const char* target;  // the action's string parameter, if any
};

// The handler of each action of the menu actions' table (which says what the action runs on).
struct Command {
  std::string_view action;
  // A plain function pointer, which lambdas without captures convert to; this lets the table be
  // constexpr and be checked by the assertions below.
  void (*run)(const Invocation&);
};

// Can be null; the three find commands then do nothing.
FindBar* find_bar(const Invocation& i) { return FindBar::of(i.window); }

// Names stand here without the "app." prefix, as the application's action map knows them. Adding a
// command takes a row here and one in menu::MENU_ACTIONS; with only one of the two, the build
// stops.
constexpr Command kCommands[] = {
    {"copy", [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_COPY); }},
    {"cut", [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_CUT); }},
    {"paste", [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_PASTE); }},
    {"paste-as-plain-text",
     [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT); }},
    {"delete", [](const Invocation& i) { edit(i.state, "Delete"); }},
    {"select-all", [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
    {"undo", [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_UNDO); }},
    {"redo", [](const Invocation& i) { edit(i.state, WEBKIT_EDITING_COMMAND_REDO); }},
    {"actual-size", [](const Invocation& i) { zoom_web_view(i.state, 0); }},
    {"zoom-in", [](const Invocation& i) { zoom_web_view(i.state, 1.1); }},
    {"zoom-out", [](const Invocation& i) { zoom_web_view(i.state, 1 / 1.1); }},
    {"hide", [](const Invocation& i) { for_each_window(i.state, gtk_window_minimize); }},
    {"show-all", [](const Invocation& i) { for_each_window(i.state, gtk_window_unminimize); }},
    {"bring-all-to-front",
     [](const Invocation& i) { for_each_window(i.state, gtk_window_present); }},
    {"quit",
     [](const Invocation& i) {
       // A callback replaces the plain quit altogether; it is then up to the callback to end the
       // application.
       if (i.state.actions.quit)
         i.state.actions.quit();
       else
         g_application_quit(G_APPLICATION(i.state.app));
     }},
    {"about",
     [](const Invocation& i) {
       if (!i.state.actions.about) return;
       // The test for a null target comes first because the map's key is a std::string, which must
       // not be built from null. No target, or an identifier the menu did not have, ends in empty
       // details instead of no dialog.
       auto details = i.target ? i.state.about_details.find(i.target) : i.state.about_details.end();
       i.state.actions.about(i.window, details != i.state.about_details.end()
                                           ? details->second
                                           : menu::AboutDetails{});
     }},
    {"close-window",
     [](const Invocation& i) {
       // Without a callback the close still goes through the window's "close-request", so a
       // MainWindow passes it to its own close_requested callback and stays open until that acts.
       if (i.state.actions.close_window)
         i.state.actions.close_window(i.window);
       else
         gtk_window_close(i.window);
     }},
    {"minimize", [](const Invocation& i) { gtk_window_minimize(i.window); }},
    {"zoom", [](const Invocation& i) { toggle_maximized(i.window); }},
    {"toggle-full-screen", [](const Invocation& i) { toggle_full_screen(i.window); }},
    {"reload", [](const Invocation& i) { reload(i.state, false); }},
    {"reload-from-network", [](const Invocation& i) { reload(i.state, true); }},
    {"go-back", [](const Invocation& i) { go(i.state, false); }},
    {"go-forward", [](const Invocation& i) { go(i.state, true); }},
    {"find",
     [](const Invocation& i) {
       if (FindBar* bar = find_bar(i)) bar->open();
     }},
    {"find-next",
     [](const Invocation& i) {
       if (FindBar* bar = find_bar(i)) bar->step(true);
     }},
    {"find-previous",
     [](const Invocation& i) {
       if (FindBar* bar = find_bar(i)) bar->step(false);
     }},
    {menu::MENU_EVENT_ACTION,
     [](const Invocation& i) {
       if (i.target && i.state.actions.menu_event) i.state.actions.menu_event(i.target);
     }},
};

// The result points into the static table, so a Binding may keep a reference to it. Null for a
// name without a handler, such as the helper actions for submenus.
constexpr const Command* find_command(std::string_view action) {
  for (const auto& command : kCommands)
    if (command.action == action) return &command;
  return nullptr;
}

// Counts instead of searching, so a doubled row fails too: find_command stops at the first match
// and a second row would not run.
static_assert(std::ranges::all_of(menu::MENU_ACTIONS,
                                  [](const menu::MenuAction& row) {
                                    return std::ranges::count(kCommands, row.name,
                                                              &Command::action) == 1;
                                  }),
              "every action has one handler");
// The other direction, which Binding relies on: its constructor reads the scope through
// find_menu_action without testing for null.
static_assert(std::ranges::all_of(kCommands,
                                  [](const Command& command) {
                                    return menu::is_menu_action(command.action);
                                  }),
              "every handler is an action's");

// One command's action; the installation owns it.
class Binding {
 public:
  // `command` must outlive the binding; the rows of kCommands do.
  Binding(std::shared_ptr<MenuBarState> state, const Command& command)
      : state_(std::move(state)),
        command_(command),
        scope_(menu::find_menu_action(command.action)->scope) {}

  void on_activate(GSimpleAction*, GVariant* parameter) {
    const char* target = parameter ? g_variant_get_string(parameter, nullptr) : nullptr;
    // Looked up at each activation, because the actions belong to the application and the active
    // window changes between uses.
    GtkWindow* window = active_window(*state_);
    using enum menu::ActionScope;
    // Only Application commands go on without a window, so handlers with another scope can use the
    // window untested.
    if (scope_ != Application && !window) return;
    // A plain GtkWindow, a dialog for instance, can be the active one; commands with this scope
    // then do nothing.
    if (scope_ == ApplicationWindow && !GTK_IS_APPLICATION_WINDOW(window)) return;
    command_.run(Invocation{*state_, window, target});
  }

 private:
  std::shared_ptr<MenuBarState> state_;
  const Command& command_;
  menu::ActionScope scope_;
};

// What an installation registered on the application, so the next one can take it back.
struct Installed {
  // A plain pointer, because a reference would form a cycle with the application's data and keep
  // both alive.
  GtkApplication* app = nullptr;  // owns this
  // Actions are taken back by name, so each one registered has to be listed here.
  std::vector<std::string> actions;
  // Held by pointer because the signal handlers keep each binding's address, which must not move
  // when the vector grows.
  std::vector<std::unique_ptr<Binding>> bindings;
  glib::GObjectPtr<GMenu> pending_menubar;  // set as the menu bar once the application starts
  glib::SignalConnections connections;      // last: disconnected before the rest goes

  // Asked to open the submenu that has nothing to show: it stays shut.
  void on_shut_submenu(GSimpleAction*, GVariant*) {}

  void on_startup(GApplication*) {
    // The exchange empties the member, and the temporary holds the model until the application has
    // taken its own reference.
    if (pending_menubar)
      gtk_application_set_menubar(app, G_MENU_MODEL(std::exchange(pending_menubar, {}).get()));
  }
};

// Walks nested submenus as well. Should two About items share an identifier, the later one's
// details win; an item without details gets an empty entry.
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
  // The names are read from the record, so this loop must finish before the record is freed below;
  // `installed` dangles after that.
  for (const auto& name : installed->actions)
    g_action_map_remove_action(G_ACTION_MAP(app), name.c_str());
  g_object_set_data(G_OBJECT(app), kInstalledKey, nullptr);  // frees it
}

// The shortcuts every window of the application runs; the application owns the list.
GListStore* shortcut_list(GtkApplication* app) {
  auto* list = static_cast<GListStore*>(g_object_get_data(G_OBJECT(app), kShortcutsKey));
  // Made on first use, so windows and menu may come in either order: a window that asks first gets
  // an empty list, and its controller sees the shortcuts when the menu fills it. Callers borrow
  // the list.
  if (!list) {
    list = g_list_store_new(GTK_TYPE_SHORTCUT);
    g_object_set_data_full(G_OBJECT(app), kShortcutsKey, list, g_object_unref);
  }
  return list;
}

// "app.about::id" -> the action "app.about" and its parameter "id".
glib::GObjectPtr<GtkShortcut> new_shortcut(const std::string& accel, const std::string& detailed) {
  GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel.c_str());
  // An accelerator GTK cannot parse gives an empty pointer, which the installation skips; the menu
  // item itself stays.
  if (!trigger) return {};
  // For "app.about::id" the split is at 9: the first nine characters name the action and the text
  // from 11 on is the parameter. Without "::" the whole string is the name and no argument is set.
  const auto split = detailed.find("::");
  GtkShortcutAction* action = gtk_named_action_new(detailed.substr(0, split).c_str());
  // The new shortcut takes over both the trigger and the action, so neither is released here.
  auto shortcut = glib::adopt_gobject(gtk_shortcut_new(trigger, action));
  if (split != std::string::npos)
    gtk_shortcut_set_arguments(shortcut.get(),
                               g_variant_new_string(detailed.substr(split + 2).c_str()));
  return shortcut;
}

GtkApplication* application_of(GtkWindow* window) {
  return window ? gtk_window_get_application(window) : nullptr;
}

// The installed shortcut whose key `event` is: an exact match first, as GTK's own controllers
// take one, else one that matches but for modifiers the key needs (Shift on some layouts).
GtkShortcut* shortcut_for(GtkApplication* app, GdkEvent* event) {
  // Key releases match nothing, so a shortcut acts once per press event and not again when the key
  // goes up.
  if (!app || gdk_event_get_event_type(event) != GDK_KEY_PRESS) return nullptr;
  GListModel* list = G_LIST_MODEL(shortcut_list(app));
  GtkShortcut* partial = nullptr;
  const guint count = g_list_model_get_n_items(list);
  for (guint i = 0; i < count; ++i) {
    auto shortcut = glib::adopt_gobject(GTK_SHORTCUT(g_list_model_get_item(list, i)));
    // FALSE leaves mnemonics out of the match.
    switch (gtk_shortcut_trigger_trigger(gtk_shortcut_get_trigger(shortcut.get()), event, FALSE)) {
      case GDK_KEY_MATCH_EXACT:
        // Borrowed from the list, which the next installation empties; callers use it at once and
        // do not store it.
        return shortcut.get();  // the list keeps it
      case GDK_KEY_MATCH_PARTIAL:
        // The first partial match is kept but the search goes on: with a partial match at index 0
        // and an exact one at 3, the one at 3 is returned.
        if (!partial) partial = shortcut.get();
        break;
      case GDK_KEY_MATCH_NONE:
        break;
    }
  }
  return partial;
}

}  // namespace

// False when no shortcut matches or when GTK does not carry out its action, so the caller can let
// the key go on. The action's name is resolved from the window, through which "app." reaches the
// application's actions.
bool activate_application_shortcut(GtkWindow* window, GdkEvent* event) {
  GtkShortcut* shortcut = shortcut_for(application_of(window), event);
  return shortcut && gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut),
                                                  GTK_SHORTCUT_ACTION_EXCLUSIVE, GTK_WIDGET(window),
                                                  gtk_shortcut_get_arguments(shortcut));
}

// Uses the same lookup as activate_application_shortcut, so both speak of the same shortcut for a
// given event. This one only reports and runs nothing.
menu::PageRole page_role(GtkWindow* window, GdkEvent* event) {
  GtkShortcut* shortcut = shortcut_for(application_of(window), event);
  if (!shortcut || !GTK_IS_NAMED_ACTION(gtk_shortcut_get_action(shortcut)))
    return menu::PageRole::None;
  std::string_view name =
      gtk_named_action_get_action_name(GTK_NAMED_ACTION(gtk_shortcut_get_action(shortcut)));
  // The menu table has bare names: "app.go-back" is looked up as "go-back".
  if (name.starts_with("app.")) name.remove_prefix(4);
  const menu::MenuAction* action = menu::find_menu_action(name);
  return action != nullptr ? action->page : menu::PageRole::None;
}

// Call once per window, after it has been given its application: without one nothing is added, and
// a second call would add a second controller. Later installations need no new call, as the
// controller follows the shared list.
void add_application_shortcuts(GtkWindow* window) {
  GtkApplication* app = application_of(window);
  if (!app) return;
  // The controller holds the list, the window the controller.
  GtkEventController* controller =
      gtk_shortcut_controller_new_for_model(G_LIST_MODEL(shortcut_list(app)));
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_BUBBLE);
  gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

void install_application_menu(GtkApplication* app, const menu::Menu& menu, MenuBarActions actions) {
  // Must come before the new actions are added: old ones are removed by name, and a name both
  // menus use would otherwise take the new action away.
  remove_previous(app);

  auto state = std::make_shared<MenuBarState>();
  state->app = app;
  state->actions = std::move(actions);
  for (const auto& submenu : menu.submenus) collect_about_details(submenu, state->about_details);

  glib::MenuModel model = glib::build_menu_model(
      menu::layout_menu_bar(menu), {.accel_attributes = true, .empty_submenus_shut = true});

  auto installed = std::make_unique<Installed>();
  installed->app = app;
  // Registers the action and notes its name for remove_previous. The action map holds its own
  // reference, so the caller's may go.
  const auto add = [&](glib::GObjectPtr<GSimpleAction> action) {
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
    installed->actions.emplace_back(g_action_get_name(G_ACTION(action.get())));
  };
  for (const auto& [name, takes_target] : model.actions) {
    // The string type here is what lets Binding::on_activate read the parameter as a string
    // without checking it.
    auto action = glib::adopt_gobject(
        g_simple_action_new(name.c_str(), takes_target ? G_VARIANT_TYPE_STRING : nullptr));
    // Items that stand for something unavailable share this action; it needs no handler because a
    // disabled action is not activated.
    if (name == menu::DISABLED_ACTION) {
      g_simple_action_set_enabled(action.get(), FALSE);
    } else if (const Command* command = find_command(name)) {
      auto& binding = installed->bindings.emplace_back(std::make_unique<Binding>(state, *command));
      installed->connections.connect<&Binding::on_activate>(action.get(), "activate",
                                                            binding.get());
    }
    add(std::move(action));
  }
  if (model.needs_disabled_submenu) {
    // A submenu whose action is disabled cannot be opened.
    auto action = glib::adopt_gobject(g_simple_action_new_stateful(
        std::string(glib::DISABLED_SUBMENU_ACTION).c_str(), nullptr, g_variant_new_boolean(FALSE)));
    g_simple_action_set_enabled(action.get(), FALSE);
    add(std::move(action));
  }
  if (model.needs_shut_submenu) {
    auto action = glib::adopt_gobject(g_simple_action_new_stateful(
        std::string(glib::SHUT_SUBMENU_ACTION).c_str(), nullptr, g_variant_new_boolean(FALSE)));
    // With a handler on "change-state", GSimpleAction leaves setting the state to that handler.
    // on_shut_submenu sets nothing, so the state stays FALSE and the submenu shut, though the
    // action is enabled.
    installed->connections.connect<&Installed::on_shut_submenu>(action.get(), "change-state",
                                                                installed.get());
    add(std::move(action));
  }
  if (model.needs_empty_submenu)
    add(glib::adopt_gobject(
        g_simple_action_new(std::string(glib::EMPTY_SUBMENU_ACTION).c_str(), nullptr)));

  GListStore* shortcuts = shortcut_list(app);
  // The list is emptied and refilled, not replaced, because the controllers of windows already
  // open hold this very object. Each accelerator becomes a shortcut of its own, so an action with
  // two gets two entries.
  g_list_store_remove_all(shortcuts);
  for (const auto& [detailed, accels] : model.accelerators)
    for (const auto& accel : accels)
      if (auto shortcut = new_shortcut(accel, detailed))
        g_list_store_append(shortcuts, shortcut.get());

  // The application takes a menu bar only once it is registered; before that, it takes it as
  // soon as it starts up, ahead of any window.
  if (g_application_get_is_registered(G_APPLICATION(app))) {
    gtk_application_set_menubar(app, G_MENU_MODEL(model.bar.get()));
  } else {
    // If another menu is installed before startup, remove_previous frees this record with its
    // connection, so only the latest bar is set.
    installed->pending_menubar = std::move(model.bar);
    installed->connections.connect<&Installed::on_startup>(app, "startup", installed.get());
  }
  // The application owns the record from here on and deletes it when the next installation clears
  // the key or when the application itself goes. This comes last because `installed` is empty
  // after the release.
  g_object_set_data_full(G_OBJECT(app), kInstalledKey, installed.release(),
                         [](gpointer data) { delete static_cast<Installed*>(data); });
}

}  // namespace vask::gtk4
