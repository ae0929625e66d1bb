// SPDX-License-Identifier: MIT
// The command authority: decides whether a page may run a command, and where it goes next.
//
// Pattern rules:
// - Window and web-view label patterns are fnmatch(3) globs without flags: "*" matches any run of
//   characters, "?" one character, "[...]" a class; matching is case-sensitive.
// - The URL pattern of a remote context is the same kind of glob matched against the page URL in
//   its serialised form (as the URL parser writes it: scheme and host in lower case, a path that is
//   at least "/" for web URLs). "*" also crosses "/", so "https://ops.example.org/*" covers every
//   page of that host, while "https://ops.example.org*" would also match
//   "https://ops.example.org.evil.test/": end a host with "/" before the wildcard.
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/acl/permissions.h"
#include "shell/url/url.h"

namespace vask::acl {

// The data-channel group and its one command, which needs no grant.
inline constexpr std::string_view kChannelPlugin = "__vask_channel__";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__vask_channel__|fetch";

struct LocalOrigin {};
struct RemoteOrigin {
  url::Url url;
};
using Origin = std::variant<LocalOrigin, RemoteOrigin>;

// What counts as the application's own pages.
struct OriginPolicy {
  std::string local_scheme = "vask";
  std::string local_host = "localhost";
  // Custom schemes the application registered with the shell; none in this client.
  std::vector<std::string> registered_schemes;
};

bool label_matches(std::string_view pattern, std::string_view label);
bool url_pattern_matches(std::string_view pattern, const url::Url& page);

// The origin of a page that sends an invocation.
Origin origin_of(const url::Url& page, const OriginPolicy& policy);

// Matching grant entries, or nullopt when access is refused. The caller holds the authority's
// lock.
std::optional<std::vector<GrantEntry>> find_grants(const CommandGrantTables& tables,
                                                   std::string_view key,
                                                   std::string_view window_label,
                                                   std::string_view webview_label,
                                                   const Origin& origin);

// A command group and the command names it knows, in registration order.
struct CommandGroup {
  std::string name;
  std::vector<std::string> commands;
};

class CommandGroups {
 public:
  void add(CommandGroup group);
  const CommandGroup* find(std::string_view name) const;
  const std::vector<CommandGroup>& in_order() const { return groups_; }
  // Commands of the application itself; the client defines none.
  std::vector<std::string> application_commands;

 private:
  std::vector<CommandGroup> groups_;
};

// The eight built-in groups path, event, window, webview, app, resources, image, menu, with the
// command names of their "core:<group>" manifests, then the data-channel group ("fetch").
CommandGroups builtin_command_groups(const PermissionManifests& manifests);

struct Invocation {
  std::string command;  // the full key as sent
  std::string webview_label;
  url::Url page_url;
};

// An invocation that may go on to its handler.
struct Authorised {
  enum class Target { Plugin, Application } target = Target::Plugin;
  std::string plugin;              // empty for an application command
  std::string command;             // the command name without the plugin part
  std::vector<GrantEntry> grants;  // empty when it passed without a grant
};

// Reads the label of the web view's window under the window record's lock.
struct WindowLabelReader {
  std::mutex* lock = nullptr;  // the window record's lock; may be null
  std::function<std::string()> read;
};

class CommandAuthority {
 public:
  CommandAuthority(PermissionManifests manifests, CommandGrantTables tables,
                   OriginPolicy policy = {});

  // Fixed at creation; safe to read without the lock.
  const PermissionManifests& manifests() const { return manifests_; }

  // Either the invocation may go on, or the refusal text for the page.
  std::expected<Authorised, std::string> authorise_invocation(const Invocation& invocation,
                                                              const WindowLabelReader& window,
                                                              const CommandGroups& groups) const;

 private:
  PermissionManifests manifests_;
  CommandGrantTables tables_;
  OriginPolicy policy_;
  mutable std::mutex lock_;
};

}  // namespace vask::acl
