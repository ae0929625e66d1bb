// SPDX-License-Identifier: MIT
#include "config/permission_manifests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/acl/authority.h"

namespace vask::config {
namespace {

using ::testing::ElementsAreArray;

using Strings = std::vector<std::string>;

// Checks the permission manifests from three sides: how many rules each namespace holds, how each
// rule is formed, and which rules its default set switches on. Every command yields one allow rule
// and one deny rule whose identifiers derive from the command name, and the default sets refer to
// those identifiers. The last test feeds the manifests to acl::builtin_command_groups, so a
// command added to a namespace also changes the group sizes expected there.
TEST(PermissionManifests, CommandsPerNamespace) {
  const auto manifests = build_permission_manifests();
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"core", 0},          {"core:app", 18},   {"core:event", 4},     {"core:image", 5},
      {"core:menu", 22},    {"core:path", 9},   {"core:resources", 1}, {"core:tray", 16},
      {"core:webview", 18}, {"core:window", 79}};
  // Equal sizes, together with the lookup of each expected key below, prove that no unlisted
  // namespace exists.
  ASSERT_EQ(manifests.size(), expected.size());
  std::size_t rules = 0;
  for (const auto& [key, commands] : expected) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(manifests.contains(key));
    // The check above only records a failure, and at() throws for an absent key, so the loop moves
    // on to the next namespace.
    if (!manifests.contains(key)) continue;
    EXPECT_EQ(manifests.at(key).permissions.size(), 2 * commands);
    rules += manifests.at(key).permissions.size();
  }
  // The table lists 172 commands in total, and two rules for each make 344.
  EXPECT_EQ(rules, 344u);
}

TEST(PermissionManifests, EveryCommandHasOneAllowAndOneDenyRuleAndNothingElse) {
  for (const auto& [key, manifest] : build_permission_manifests()) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    for (const auto& [id, rule] : manifest.permissions) {
      SCOPED_TRACE(id);
      EXPECT_EQ(rule.identifier, id);
      // None of these optional fields may be set, so a rule consists of nothing but its identifier
      // and its one command.
      EXPECT_FALSE(rule.version || rule.description || rule.scope_allow || rule.scope_deny ||
                   rule.platforms);
      const std::size_t commands = rule.allowed_commands.size() + rule.denied_commands.size();
      EXPECT_EQ(commands, 1u);
      // Reading element 0 below is valid only when exactly one of the two lists holds exactly one
      // command.
      if (commands != 1) continue;
      const bool allow = rule.allowed_commands.size() == 1;
      std::string command = allow ? rule.allowed_commands[0] : rule.denied_commands[0];
      // The identifier is the command with hyphens for underscores behind a prefix: vask_version
      // gives allow-vask-version and deny-vask-version. The command itself keeps its underscores.
      std::string derived = command;
      for (char& c : derived)
        if (c == '_') c = '-';
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + derived);
      // Its twin exists.
      EXPECT_TRUE(manifest.permissions.contains((allow ? "deny-" : "allow-") + derived));
    }
  }
}

TEST(PermissionManifests, ShellVersionCommandUsesOurWord) {
  const auto manifests = build_permission_manifests();
  const auto& app = manifests.at("core:app").permissions;
  ASSERT_TRUE(app.contains("allow-vask-version"));
  EXPECT_EQ(app.at("allow-vask-version").allowed_commands, Strings{"vask_version"});
  EXPECT_EQ(app.at("deny-vask-version").denied_commands, Strings{"vask_version"});
}

TEST(PermissionManifests, DefaultSetsListTheirMembersInOrder) {
  const auto manifests = build_permission_manifests();
  // Members are listed in the order the set must keep. The entries of "core" name the default sets
  // of the other nine namespaces, while those of a namespace name its own rules. A set may be much
  // smaller than its namespace: core:window enables 28 of 79 commands, and core:app 8 of 18.
  const std::vector<std::pair<std::string, Strings>> expected = {
      {"core",
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"allow-version", "allow-name", "allow-vask-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"}},
      {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:resources", {"allow-close"}},
      {"core:webview",
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"core:window", {"allow-get-all-windows",    "allow-scale-factor",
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
  for (const auto& [key, members] : expected) {
    SCOPED_TRACE(key);
    const auto& set = manifests.at(key).default_set;
    EXPECT_TRUE(set.has_value());
    // Skipping instead of asserting lets the remaining namespaces still be checked when one set is
    // absent.
    if (!set) continue;
    EXPECT_EQ(set->identifier, "default");
    EXPECT_EQ(set->description, "");
    EXPECT_THAT(set->permissions, ElementsAreArray(members));
  }
  // The other namespaces default to every allow rule.
  for (const std::string key : {"core:menu", "core:path", "core:tray"}) {
    SCOPED_TRACE(key);
    const auto& manifest = manifests.at(key);
    // The expected list is gathered from the manifest itself, so a new command in these three
    // namespaces must join the default set too. The comparison ignores order because this list
    // merely follows the iteration order of the rule container.
    Strings allow_rules;
    for (const auto& [id, rule] : manifest.permissions)
      if (id.starts_with("allow-")) allow_rules.push_back(id);
    EXPECT_TRUE(manifest.default_set.has_value());
    if (!manifest.default_set) continue;
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_THAT(manifest.default_set->permissions,
                ::testing::UnorderedElementsAreArray(allow_rules));
  }
  // Every member of a namespace's set is one of its rules.
  for (const auto& [key, manifest] : manifests) {
    // Its members are set names such as "core:path:default", and it has no rules of its own, so
    // the lookup below would fail for each of them.
    if (key == "core") continue;
    for (const auto& member : manifest.default_set->permissions) {
      EXPECT_TRUE(manifest.permissions.contains(member)) << key << " " << member;
    }
  }
}

TEST(PermissionManifests, BuiltInGroupsTakeTheirCommandsFromTheManifests) {
  const auto groups = acl::builtin_command_groups(build_permission_manifests());
  // Group names drop the "core:" prefix, and their order is part of the expectation. Ten manifests
  // become nine groups: "core" and "core:tray" have none, and "__vask_channel__" is added with a
  // single command although no manifest bears that name. Sizes count commands rather than rules,
  // so "window" has 79 and not 158.
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"path", 9},      {"event", 4}, {"window", 79}, {"webview", 18},        {"app", 18},
      {"resources", 1}, {"image", 5}, {"menu", 22},   {"__vask_channel__", 1}};
  // The loop indexes both lists by position, so a difference in length must end the test here.
  ASSERT_EQ(groups.in_order().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(groups.in_order()[i].name, expected[i].first);
    EXPECT_EQ(groups.in_order()[i].commands.size(), expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(groups.find("tray"), nullptr);
  // Groups store command names with underscores, not rule identifiers, so "allow-start-dragging"
  // would not match.
  EXPECT_THAT(groups.find("window")->commands, ::testing::Contains("start_dragging"));
  EXPECT_THAT(groups.find("webview")->commands, ::testing::Contains("print"));
}

}  // namespace
}  // namespace vask::config
