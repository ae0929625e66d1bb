// SPDX-License-Identifier: MIT
// Permission manifests and the resolved grant tables of the command authority.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vask::acl {

// One named permission: the commands it allows or denies and an optional scope.
struct PermissionRule {
  std::string identifier;
  std::optional<std::uint64_t> version;  // positive when present
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<std::string>> platforms;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // member identifiers, in order
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, PermissionRule> permissions;     // by identifier
  std::map<std::string, PermissionSet> permission_sets;  // further sets, by identifier
  std::optional<nlohmann::json> global_scope_schema;
};

// Namespace key ("core", "core:window", ...) → manifest.
using PermissionManifests = std::map<std::string, PermissionManifest>;

// Where a grant applies: to pages of the local origin, or to remote pages whose URL matches a
// pattern (see url_pattern_matches in authority.h).
struct LocalContext {
  bool operator==(const LocalContext&) const = default;
};
struct RemoteContext {
  std::string url_pattern;
  bool operator==(const RemoteContext&) const = default;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct GrantEntry {
  ExecutionContext context;
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over web-view labels
  std::optional<std::uint64_t> scope_id;
  bool operator==(const GrantEntry&) const = default;
};

struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Command key ("plugin:window|close", "greet") → entries.
using GrantMap = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

struct CommandGrantTables {
  GrantMap allowed_commands;
  GrantMap denied_commands;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues> global_scopes;  // by plugin name
  // True when the application declares permissions for its own commands.
  bool has_app_manifest = false;
};

}  // namespace vask::acl
