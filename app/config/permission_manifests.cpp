// SPDX-License-Identifier: MIT
#include "config/permission_manifests.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace vask::config {

namespace {

using Names = std::vector<std::string_view>;

// Turns a fixed table of command names into permission manifests, one for each namespace key plus
// a "core" manifest that only refers to the others. Each row of the table is one of these records;
// manifest_of expands its commands into allow and deny rules and picks its default set, and
// build_permission_manifests collects the results in a map. The views point at string literals, so
// rows can be copied freely, and the manifests own their strings. The same command names later
// feed builtin_command_groups in authority.cpp, so an edit to the table also changes which
// commands the authority knows.
struct NamespaceData {
  std::string_view key;
  Names commands;
  // Members of the default set as rule identifiers; empty means every allow rule.
  Names defaults;
};

// "allow-" / "deny-" + the command name with "_" turned into "-".
std::string rule_id(std::string_view prefix, std::string_view command) {
  // For example, "allow-" and "emit_to" give "allow-emit-to". The replacement runs over the whole
  // id, which leaves the prefixes as they are because they hold no underscore. Two commands that
  // differ only in "_" against "-" would get the same id.
  std::string id(prefix);
  id += command;
  std::ranges::replace(id, '_', '-');
  return id;
}

// Adding a command here creates its two rules, but it joins a non-empty default list only when its
// allow id is written there too. Those ids are typed by hand and must match what rule_id builds;
// nothing here checks them. Menu, path and tray leave the list empty and so default to all their
// allow rules. The part of the key after "core:" must equal the group name that
// builtin_command_groups looks up; tray is not among those groups.
std::vector<NamespaceData> namespaces() {
  return {
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit",
        "fetch_data_store_identifiers", "fetch_profile_identifiers", "identifier", "name",
        "register_listener", "remove_data_store", "remove_listener", "remove_profile",
        "set_app_theme", "set_dock_visibility", "supports_multiple_windows", "vask_version",
        "version"},
       {"allow-version", "allow-name", "allow-vask-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"}},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory", "resolve_external_bin"},
       {}},
      {"core:resources", {"close"}, {"allow-close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_templated", "set_icon_with_as_template", "set_menu", "set_native_icon",
        "set_show_menu_on_left_click", "set_show_menu_on_right_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible", "show_menu"},
       {}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_fullscreen_on_monitor",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"allow-get-all-windows",    "allow-scale-factor",
        "allow-inner-position",     "allow-outer-position",
        "allow-inner-size",         "allow-outer-size",
        "allow-is-fullscreen",      "allow-is-minimized",
        "allow-is-maximized",       "allow-is-focused",
        "allow-is-decorated",       "allow-is-resizable",
        "allow-is-maximizable",     "allow-is-minimizable",
        "allow-is-closable",        "allow-is-visible",
        "allow-is-enabled",         "allow-title",
        "allow-current-monitor",    "allow-primary-monitor",
        "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position",    "allow-theme",
        "allow-is-always-on-top",   "allow-activity-name",
        "allow-scene-identifier",   "allow-internal-toggle-maximize"}},
  };
}

// The "core" namespace only gathers the groups' default sets.
const Names kCoreDefaults = {"core:path:default",      "core:event:default", "core:window:default",
                             "core:webview:default",   "core:app:default",   "core:image:default",
                             "core:resources:default", "core:menu:default",  "core:tray:default"};

// Copies the views into owned strings and keeps their order. Members may be rule ids such as
// "allow-close" or references to other sets such as "core:path:default"; neither kind is looked up
// here, so a misspelt member goes through unnoticed.
acl::PermissionSet default_set(const Names& members) {
  return {"default", "", std::vector<std::string>(members.begin(), members.end())};
}

acl::PermissionManifest manifest_of(const NamespaceData& data) {
  acl::PermissionManifest manifest;
  std::vector<std::string> allow_ids;
  // Each command yields two separate rules, so a capability can name either one. For "close" they
  // are "allow-close", with close in allowed_commands, and "deny-close", with close in
  // denied_commands.
  for (std::string_view command : data.commands) {
    acl::PermissionRule allow;
    allow.identifier = rule_id("allow-", command);
    allow.allowed_commands = {std::string(command)};
    acl::PermissionRule deny;
    deny.identifier = rule_id("deny-", command);
    deny.denied_commands = {std::string(command)};
    // The id has to be copied before the rule is moved into the map on the next line.
    allow_ids.push_back(allow.identifier);
    // The key is a reference into the rule being moved. This works because a pair builds its key
    // before its value, so the id is copied first. For a repeated id emplace keeps the earlier
    // rule.
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  }
  // An empty list selects every allow rule in table order: core:path gets nine members, from
  // "allow-basename" to "allow-resolve-external-bin". A namespace whose default set should grant
  // nothing can't be expressed by leaving the list empty.
  if (data.defaults.empty()) {
    manifest.default_set = acl::PermissionSet{"default", "", std::move(allow_ids)};
  } else {
    manifest.default_set = default_set(data.defaults);
  }
  return manifest;
}

}  // namespace

std::map<std::string, acl::PermissionManifest> build_permission_manifests() {
  std::map<std::string, acl::PermissionManifest> manifests;
  // This manifest has a default set but no rules of its own. Its members are namespace keys
  // followed by ":default", so a key renamed in the table must be renamed in kCoreDefaults as
  // well.
  acl::PermissionManifest core;
  // kCoreDefaults is a vector filled during static initialisation, so this function must not be
  // called from another static initialiser that may run earlier.
  core.default_set = default_set(kCoreDefaults);
  manifests.emplace("core", std::move(core));
  // If two rows shared a key, emplace would keep the first and drop the second without an error.
  for (const auto& data : namespaces()) manifests.emplace(std::string(data.key), manifest_of(data));
  return manifests;
}

}  // namespace vask::config
