// SPDX-License-Identifier: MIT
#include "shell/acl/authority.h"

#include <fnmatch.h>

#include <algorithm>
#include <utility>

namespace vask::acl {

namespace {

// Decides whether a page's command may go on, in two stages: access first, then existence.
// authorise_invocation turns the page URL into an origin, asks find_grants for matching entries
// under the locks, splits the command key, and then looks the command up in the registered groups.
// Window labels, web-view labels and remote URLs are all matched by this one glob helper. The
// groups come from builtin_command_groups, which derives them from the permission manifests.
bool glob(std::string_view pattern, std::string_view text) {
  // fnmatch needs terminated strings; labels and URLs are short.
  const std::string p(pattern);
  const std::string t(text);
  // A non-zero result means no match or an error; both count as no match.
  return ::fnmatch(p.c_str(), t.c_str(), 0) == 0;
}

bool context_matches(const ExecutionContext& context, const Origin& origin) {
  if (std::holds_alternative<LocalContext>(context)) {
    return std::holds_alternative<LocalOrigin>(origin);
  }
  // A remote context never matches a local page. The std::get below can't throw, since the variant
  // has only two alternatives and the local one has returned above.
  const auto* remote = std::get_if<RemoteOrigin>(&origin);
  return remote != nullptr &&
         url_pattern_matches(std::get<RemoteContext>(context).url_pattern, remote->url);
}

// An empty pattern list matches nothing, so an entry without patterns for windows or web views
// grants nothing.
bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns,
                             [&](const std::string& p) { return label_matches(p, label); });
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) {
  return glob(pattern, label);
}

bool url_pattern_matches(std::string_view pattern, const url::Url& page) {
  return glob(pattern, page.href());
}

Origin origin_of(const url::Url& page, const OriginPolicy& policy) {
  // The application's own address is the local origin itself, so every URL it can express as a
  // relative reference already has the local scheme and host.
  if (page.scheme() == policy.local_scheme && page.has_host() && page.host() == policy.local_host) {
    return LocalOrigin{};
  }
  if (contains(policy.registered_schemes, page.scheme())) return LocalOrigin{};
  return RemoteOrigin{page};
}

std::optional<std::vector<GrantEntry>> find_grants(const CommandGrantTables& tables,
                                                   std::string_view key,
                                                   std::string_view window_label,
                                                   std::string_view webview_label,
                                                   const Origin& origin) {
  // Denials come first and win over any grant. Only the context of a deny entry is compared; its
  // window and web-view patterns play no part.
  if (auto denied = tables.denied_commands.find(key); denied != tables.denied_commands.end()) {
    for (const auto& entry : denied->second) {
      if (context_matches(entry.context, origin)) return std::nullopt;
    }
  }
  auto granted = tables.allowed_commands.find(key);
  if (granted == tables.allowed_commands.end()) return std::nullopt;
  std::vector<GrantEntry> kept;
  for (const auto& entry : granted->second) {
    if (!context_matches(entry.context, origin)) continue;
    // One matching label is enough: an entry with windows {"main"} and no web views covers every
    // web view in the window "main".
    if (any_matches(entry.webviews, webview_label) || any_matches(entry.windows, window_label)) {
      kept.push_back(entry);
    }
  }
  // An empty result becomes nullopt, so callers need only test whether a value is present.
  if (kept.empty()) return std::nullopt;
  return kept;
}

void CommandGroups::add(CommandGroup group) { groups_.push_back(std::move(group)); }

// The pointer refers into the vector and may dangle after the next add. With duplicate names the
// first group wins.
const CommandGroup* CommandGroups::find(std::string_view name) const {
  auto it = std::ranges::find(groups_, name, &CommandGroup::name);
  return it == groups_.end() ? nullptr : &*it;
}

CommandGroups builtin_command_groups(const PermissionManifests& manifests) {
  static constexpr std::string_view kBuiltin[] = {"path", "event",     "window", "webview",
                                                  "app",  "resources", "image",  "menu"};
  CommandGroups groups;
  for (std::string_view name : kBuiltin) {
    CommandGroup group{std::string(name), {}};
    // A missing manifest leaves the group registered but empty, so its commands are reported as
    // not found rather than the plugin.
    if (auto it = manifests.find("core:" + group.name); it != manifests.end()) {
      for (const auto& [id, rule] : it->second.permissions) {
        for (const auto& command : rule.allowed_commands) {
          // Deny rules add nothing, as their allowed_commands are empty. The check keeps a command
          // listed by several rules from appearing twice.
          if (!contains(group.commands, command)) group.commands.push_back(command);
        }
      }
    }
    groups.add(std::move(group));
  }
  groups.add(CommandGroup{std::string(kChannelPlugin), {"fetch"}});
  return groups;
}

CommandAuthority::CommandAuthority(PermissionManifests manifests, CommandGrantTables tables,
                                   OriginPolicy policy)
    : manifests_(std::move(manifests)), tables_(std::move(tables)), policy_(std::move(policy)) {}

std::expected<Authorised, std::string> CommandAuthority::authorise_invocation(
    const Invocation& invocation, const WindowLabelReader& window,
    const CommandGroups& groups) const {
  const Origin origin = origin_of(invocation.page_url, policy_);
  const std::string& key = invocation.command;

  std::optional<std::vector<GrantEntry>> grants;
  {
    // Lock order is authority, then window, so a thread that holds the window lock must not call
    // this method. The reader runs with both held and must not take either again.
    std::lock_guard authority_lock(lock_);
    std::unique_lock<std::mutex> window_lock;
    if (window.lock != nullptr) window_lock = std::unique_lock(*window.lock);
    // Without a reader the label is empty, which a pattern such as "*" still matches.
    const std::string window_label = window.read ? window.read() : std::string();
    grants = find_grants(tables_, key, window_label, invocation.webview_label, origin);
  }

  constexpr std::string_view kPluginPrefix = "plugin:";
  const bool is_plugin = key.starts_with(kPluginPrefix);
  Authorised result;
  if (is_plugin) {
    std::string_view rest = std::string_view(key).substr(kPluginPrefix.size());
    // "plugin:window|close" gives plugin "window" and command "close". Without a bar the command
    // stays empty, and text after a second bar is dropped; the grant lookup above used the full
    // key.
    const auto bar = rest.find('|');
    result.plugin = std::string(rest.substr(0, bar));
    if (bar != std::string_view::npos) {
      std::string_view tail = rest.substr(bar + 1);
      result.command = std::string(tail.substr(0, tail.find('|')));
    }
  } else {
    result.target = Authorised::Target::Application;
    result.command = key;
  }

  const bool local = std::holds_alternative<LocalOrigin>(origin);
  // A local page may call an application command without a grant as long as the application
  // declares no permissions of its own.
  const bool needs_grant = is_plugin || !local || tables_.has_app_manifest;
  if (needs_grant && !grants && key != kChannelFetchCommand) {
    return std::unexpected("Command " + key + " not allowed by ACL");
  }
  if (grants) result.grants = std::move(*grants);

  // Existence is checked after access, so a page that lacks a needed grant gets the same ACL text
  // whether or not the command exists.
  if (is_plugin) {
    const CommandGroup* group = groups.find(result.plugin);
    if (group == nullptr) return std::unexpected("plugin " + result.plugin + " not found");
    if (!contains(group->commands, result.command)) {
      return std::unexpected("Command " + result.command + " not found");
    }
    return result;
  }
  if (!contains(groups.application_commands, key)) {
    return std::unexpected("Command " + key + " not found");
  }
  return result;
}

}  // namespace vask::acl
