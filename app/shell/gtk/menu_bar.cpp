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
#include "shell/glib/signal_connection.h"
#include "shell/gtk/about_dialog.h"
#include "shell/gtk/find_bar.h"
#include "shell/gtk/find_web_view.h"
#include "shell/menu/menu_actions.h"
#include "shell/menu/menu_bar_layout.h"
#include "shell/menu/standard_items.h"
#include "shell/webkit/before_unload.h"

namespace vask::gtk {

namespace {

using K = menu::StandardItemKind;

// Turns a menu description into actions, accelerators and a menu model on a GtkApplication, and
// carries out the commands when they are activated. Installing first takes back what the previous
// installation registered, then builds one state that the handlers share and binds it, with an
// entry of the command table, to each action that has one. An activation goes through on_activate,
// which checks the active window against the action's scope before the table's function runs. The
// record of what was registered hangs on the application under this key, where the next
// installation and the startup handler find it.
constexpr const char* kInstalledKey = "vask-menu-bar-installed";

// Lives as long as the longest-lived action of the installed menu.
struct MenuBarState {
  GtkApplication* app = nullptr;  // not owned: the application owns the actions that own us
  MenuBarActions actions;
  std::map<std::string, menu::AboutDetails> about_details;  // by About item identifier
  AboutDialog about_dialog;
};

struct Command;

// The data of one action's activate handler. The bindings share the state, so it lives until the
// last action that holds one is gone; command points into the static table and needs no owner.
struct Binding {
  std::shared_ptr<MenuBarState> state;
  const Command* command;
  menu::ActionScope scope;
};

// What an installation registered on the application, so the next one can take it back.
struct Installed {
  std::vector<std::string> actions;
  // Kept apart from the action names because accelerators are stored by detailed name and stay set
  // on the application when the action itself is removed.
  std::vector<std::string> accelerated;    // detailed action names with accelerators
  glib::SignalConnection pending_menubar;  // "startup" handler that sets the menu bar
};

GtkWindow* active_window(const MenuBarState& state) {
  return gtk_application_get_active_window(state.app);
}

// The web view that editing commands go to: the focused one, else the window's own.
WebKitWebView* target_web_view(const MenuBarState& state) {
  GtkWindow* window = active_window(state);
  if (!window) return nullptr;
  // A focused widget that is not a web view, such as a text entry, falls through to the callback.
  // An unset callback or a null answer from it falls through again to the search of the window.
  if (GtkWidget* focus = gtk_window_get_focus(window); focus && WEBKIT_IS_WEB_VIEW(focus))
    return WEBKIT_WEB_VIEW(focus);
  if (state.actions.web_view_for_window)
    if (WebKitWebView* view = state.actions.web_view_for_window(window)) return view;
  return find_web_view(GTK_WIDGET(window));
}

void edit(const MenuBarState& state, const char* command) {
  if (WebKitWebView* view = target_web_view(state))
    webkit_web_view_execute_editing_command(view, command);
}

// Multiplies the current zoom level by factor; a factor of 0 stands for a reset to 1.0. The clamp
// keeps repeated steps in range: at 4.8 a step of 1.1 would give 5.28 and is held at 5.0, and the
// next step out then gives about 4.55.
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
  // Must come before the reload starts, since the page is asked in the course of that load.
  webkit::ask_before_leaving(view);
  if (from_network)
    webkit_web_view_reload_bypass_cache(view);
  else
    webkit_web_view_reload(view);
}

void go(const MenuBarState& state, bool forward) {
  WebKitWebView* view = target_web_view(state);
  if (!view) return;
  // With no history in that direction, returns before ask_before_leaving, so the view is not
  // prepared for a departure that will not happen.
  if (forward ? !webkit_web_view_can_go_forward(view) : !webkit_web_view_can_go_back(view)) return;
  webkit::ask_before_leaving(view);
  if (forward)
    webkit_web_view_go_forward(view);
  else
    webkit_web_view_go_back(view);
}

bool is_full_screen(GtkWindow* window) {
  // A window that is not realized has no GdkWindow yet and counts as not full screen, so toggling
  // it asks for full screen.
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

struct Invocation {
  MenuBarState& state;
  GtkWindow* window;   // the active window; null when there is none and the action needs none
  const char* target;  // the action's string parameter, if any
};

// The handler of an action of the menu bar (menu_actions.h).
struct Command {
  std::string_view action;
  void (*run)(const Invocation&);
};

// The lambdas capture nothing and so convert to plain function pointers, which keeps the table
// constexpr and lets the assertions below check it. Entries that use the window without a null
// test rely on the scope check in on_activate. The editing, zoom and history entries look up their
// web view again and do nothing when there is none.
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
    {"hide", [](const Invocation& i) { for_each_window(i.state, gtk_window_iconify); }},
    {"show-all", [](const Invocation& i) { for_each_window(i.state, gtk_window_deiconify); }},
    {"bring-all-to-front",
     [](const Invocation& i) { for_each_window(i.state, gtk_window_present); }},
    {"quit",
     [](const Invocation& i) {
       if (i.state.actions.quit)
         i.state.actions.quit();
       else
         g_application_quit(G_APPLICATION(i.state.app));
     }},
    {"about",
     [](const Invocation& i) {
       // A missing target or an identifier that was not collected at installation ends at end(),
       // and the dialog is shown with empty details.
       auto details = i.target ? i.state.about_details.find(i.target) : i.state.about_details.end();
       i.state.about_dialog.show(
           i.state.app, i.window,
           details != i.state.about_details.end() ? details->second : menu::AboutDetails{});
     }},
    {"close-window",
     [](const Invocation& i) {
       if (i.state.actions.close_window)
         i.state.actions.close_window(i.window);
       else
         gtk_window_close(i.window);
     }},
    {"minimize", [](const Invocation& i) { gtk_window_iconify(i.window); }},
    {"zoom", [](const Invocation& i) { toggle_maximized(i.window); }},
    {"toggle-full-screen", [](const Invocation& i) { toggle_full_screen(i.window); }},
    {"reload", [](const Invocation& i) { reload(i.state, false); }},
    {"reload-from-network", [](const Invocation& i) { reload(i.state, true); }},
    {"go-back", [](const Invocation& i) { go(i.state, false); }},
    {"go-forward", [](const Invocation& i) { go(i.state, true); }},
    {"find",
     [](const Invocation& i) {
       if (FindBar* bar = FindBar::of(i.window)) bar->open();
     }},
    {"find-next",
     [](const Invocation& i) {
       if (FindBar* bar = FindBar::of(i.window)) bar->step(true);
     }},
    {"find-previous",
     [](const Invocation& i) {
       if (FindBar* bar = FindBar::of(i.window)) bar->step(false);
     }},
    {menu::MENU_EVENT_ACTION,
     [](const Invocation& i) {
       if (i.target && i.state.actions.menu_event) i.state.actions.menu_event(i.target);
     }},
};

// Compares names by content and returns the first match, or null for a name without a handler; the
// installer then connects nothing. The pointer stays valid because the table is static.
constexpr const Command* find_command(std::string_view action) {
  for (const auto& command : kCommands)
    if (command.action == action) return &command;
  return nullptr;
}

// The count must be exactly 1: an action without a handler gives 0, and a name entered twice gives
// 2, where find_command would never reach the second entry. Either stops the build.
static_assert(std::ranges::all_of(menu::MENU_ACTIONS,
                                  [](const menu::MenuAction& row) {
                                    return std::ranges::count(kCommands, row.name,
                                                              &Command::action) == 1;
                                  }),
              "every action has one handler");
// The reverse check. The installer relies on it when it reads the scope through find_menu_action
// without a null test for a name found in this table.
static_assert(std::ranges::all_of(kCommands,
                                  [](const Command& command) {
                                    return menu::is_menu_action(command.action);
                                  }),
              "every handler is an action's");

void on_activate(GSimpleAction*, GVariant* parameter, Binding* binding) {
  const char* target = parameter ? g_variant_get_string(parameter, nullptr) : nullptr;
  GtkWindow* window = active_window(*binding->state);
  using enum menu::ActionScope;
  // Application actions run even without an active window, so their handlers may receive a null
  // window. For the other scopes the activation is dropped here, because the actions stay enabled
  // whether or not a window exists.
  if (binding->scope != Application && !window) return;
  if (binding->scope == ApplicationWindow && !GTK_IS_APPLICATION_WINDOW(window)) return;
  binding->command->run(Invocation{*binding->state, window, target});
}

glib::GObjectPtr<GSimpleAction> new_action(const std::string& name, bool takes_target) {
  return glib::adopt_gobject(
      g_simple_action_new(name.c_str(), takes_target ? G_VARIANT_TYPE_STRING : nullptr));
}

void collect_about_details(const menu::Submenu& submenu,
                           std::map<std::string, menu::AboutDetails>& out) {
  // Descends into submenus at any depth. If two About items share an identifier, the later one in
  // menu order overwrites the earlier. An item without details still gets an entry, an empty one.
  for (const auto& entry : submenu.entries) {
    if (const auto* child = entry.submenu()) {
      collect_about_details(*child, out);
    } else if (const auto* item = entry.standard(); item && item->kind == K::About) {
      out[item->id] = item->about.value_or(menu::AboutDetails{});
    }
  }
}

// Undoes the last installation using its record, and does nothing on the first one. The record
// itself stays on the application until the new one replaces it.
void remove_previous(GtkApplication* app) {
  auto* installed = static_cast<Installed*>(g_object_get_data(G_OBJECT(app), kInstalledKey));
  if (!installed) return;
  // An array holding only the terminator clears the accelerators of an action.
  const char* none[] = {nullptr};
  for (const auto& name : installed->accelerated)
    gtk_application_set_accels_for_action(app, name.c_str(), none);
  for (const auto& name : installed->actions)
    g_action_map_remove_action(G_ACTION_MAP(app), name.c_str());
  // If the application has not started yet, the old handler would otherwise still run at startup
  // and set the replaced menu bar.
  installed->pending_menubar.disconnect();
}

// Runs once at startup for a menu installed before registration. The application takes its own
// reference to the model, so the bar survives when the disconnect drops the handler's.
void set_menubar_on_startup(GApplication* app, GMenu* bar) {
  gtk_application_set_menubar(GTK_APPLICATION(app), G_MENU_MODEL(bar));
  // Lets go of the bar too, once this handler has returned.
  if (auto* installed = static_cast<Installed*>(g_object_get_data(G_OBJECT(app), kInstalledKey)))
    installed->pending_menubar.disconnect();
}

}  // namespace

std::optional<std::string> running_application_name() {
  const char* name = g_get_application_name();
  if (!name) return std::nullopt;
  return std::string(name);
}

namespace {

// Tells whether the event matches one of the accelerators currently set for the action. It asks
// the application rather than the menu description, so it follows what is really installed.
bool is_key_of(GtkApplication* app, std::string_view action, const GdkEventKey* event) {
  // Limits the comparison to the modifiers that count for shortcuts, so Caps Lock or Num Lock does
  // not prevent a match.
  const guint mask = gtk_accelerator_get_default_mod_mask();
  glib::GStrvPtr accels(
      gtk_application_get_accels_for_action(app, ("app." + std::string(action)).c_str()));
  for (gchar** accel = accels.get(); accel && *accel; ++accel) {
    guint keyval = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(*accel, &keyval, &mods);
    // A keyval of 0 means the accelerator did not parse. Both keyvals are lowered because Shift
    // turns z into Z in the event: Ctrl+Shift+Z then matches an accelerator written with z, while
    // the modifier test still tells it from Ctrl+Z.
    if (keyval != 0 && gdk_keyval_to_lower(event->keyval) == gdk_keyval_to_lower(keyval) &&
        (event->state & mask) == (mods & mask))
      return true;
  }
  return false;
}

}  // namespace

menu::PageRole page_role(GtkApplication* app, const GdkEventKey* event) {
  // Goes through the rows in table order, so if two actions with a page role share a key, the
  // first one decides.
  for (const auto& row : menu::MENU_ACTIONS)
    if (row.page != menu::PageRole::None && is_key_of(app, row.name, event)) return row.page;
  return menu::PageRole::None;
}

void install_application_menu(GtkApplication* app, const menu::Menu& menu, MenuBarActions actions) {
  // Has to come first: the old and new menus can use the same action names, and removing by name
  // after the new actions are added would take those away.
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
      // Gets no handler and stays disabled, so the items that use it appear greyed out.
      g_simple_action_set_enabled(action.get(), FALSE);
    } else if (const Command* command = find_command(name)) {
      glib::connect_for_life<&on_activate>(
          action.get(), "activate",
          std::make_unique<Binding>(Binding{state, command, menu::find_menu_action(name)->scope}));
    }
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
    installed->actions.push_back(name);
  }
  if (model.needs_disabled_submenu) {
    // A submenu whose action is disabled cannot be opened.
    const std::string name(glib::DISABLED_SUBMENU_ACTION);
    // GTK keeps the open or closed state of a submenu in a boolean action, hence the FALSE state
    // here.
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
    // GTK wants a null-terminated array. The pointers borrow the model's strings, which outlive
    // the call.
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
    // The handler owns the bar until it is disconnected.
    installed->pending_menubar = glib::SignalConnection::connect<&set_menubar_on_startup>(
        app, "startup", std::unique_ptr<GMenu, glib::GObjectUnrefDeleter>(model.bar.release()));
  }
  // Replacing the data deletes the previous record, which is why remove_previous has to read it
  // earlier. From here on the application owns the new one and deletes it with itself.
  g_object_set_data_full(G_OBJECT(app), kInstalledKey, installed.release(),
                         [](gpointer data) { delete static_cast<Installed*>(data); });
}

}  // namespace vask::gtk
