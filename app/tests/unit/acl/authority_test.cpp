// SPDX-License-Identifier: MIT
#include "shell/acl/authority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vask::acl {
namespace {

// Checks how commands are allowed or refused, from the origin of a page through grant matching to
// the complete authorisation call. The lower-level tests call origin_of, the pattern matchers and
// find_grants directly with hand-made tables. The AuthoriseInvocation tests go through Fixture,
// which joins small manifests, the tables under test and the built-in groups, and turns each
// result into one comparable string. The two pages stand for the two kinds of origin, hosted and
// local.
constexpr const char* kHostedPage = "https://ops.example.org/app/start";
constexpr const char* kLocalPage = "vask://localhost/index.html";

// A parse failure is recorded without stopping the test, and the caller goes on with an empty Url.
url::Url page(std::string_view text) {
  auto parsed = url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(url::Url{});
}

// Each command gets a rule of its own named after it, so "close" is allowed by "allow-close". The
// tray namespace is here on purpose: it has a manifest but, as a later test shows, no command
// group.
PermissionManifests small_manifests() {
  PermissionManifests manifests;
  auto add = [&](std::string ns, std::vector<std::string> commands) {
    PermissionManifest m;
    for (auto& c : commands) {
      PermissionRule rule;
      rule.identifier = "allow-" + c;
      rule.allowed_commands = {c};
      m.permissions.emplace(rule.identifier, rule);
    }
    manifests.emplace(std::move(ns), std::move(m));
  };
  add("core:window", {"close", "start_dragging"});
  add("core:event", {"listen"});
  add("core:app", {"version"});
  add("core:webview", {"print"});
  add("core:tray", {"new"});
  return manifests;
}

// The default tables are empty, which is the state with no grants at all. authority must stay
// declared before groups, because members are initialised in declaration order and groups is built
// from the authority's manifests.
struct Fixture {
  explicit Fixture(CommandGrantTables tables = {})
      : authority(small_manifests(), std::move(tables)),
        groups(builtin_command_groups(authority.manifests())) {}

  std::expected<Authorised, std::string> invoke(std::string command, std::string_view from,
                                                std::string webview = "main") {
    // The reader borrows the fixture's mutex and label, so a test can change window_label before
    // it invokes.
    WindowLabelReader reader{&window_lock, [this] { return window_label; }};
    return authority.authorise_invocation(
        Invocation{std::move(command), std::move(webview), page(from)}, reader, groups);
  }

  // Folds both outcomes into text: a pass reads "passes window|close", and a refusal is the error
  // message itself.
  std::string answer(std::string command, std::string_view from) {
    auto result = invoke(std::move(command), from);
    return result ? "passes " + result->plugin + "|" + result->command : result.error();
  }

  CommandAuthority authority;
  CommandGroups groups;
  std::mutex window_lock;
  std::string window_label = "main";
};

TEST(AuthoriseInvocation, ShippedTablesRefuseEveryCommandThatNeedsAGrant) {
  Fixture f;
  struct Case {
    const char* command;
    const char* from;
    const char* answer;
  };
  // Two different refusals appear here. "not allowed by ACL" means that no grant was found; "not
  // found" means that the ACL let the command through but nothing handles it, as with "greet" from
  // a local page. The channel fetch passes from both origins without a grant.
  const Case cases[] = {
      {"plugin:window|close", kHostedPage, "Command plugin:window|close not allowed by ACL"},
      {"plugin:event|listen", kHostedPage, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:app|version", kHostedPage, "Command plugin:app|version not allowed by ACL"},
      {"plugin:webview|print", kHostedPage, "Command plugin:webview|print not allowed by ACL"},
      // Remote pages need a grant even for application commands.
      {"greet", kHostedPage, "Command greet not allowed by ACL"},
      // The ACL answers before any plugin look-up.
      {"plugin:nosuch|thing", kHostedPage, "Command plugin:nosuch|thing not allowed by ACL"},
      {"plugin:__vask_channel__|fetch", kHostedPage, "passes __vask_channel__|fetch"},
      {"greet", kLocalPage, "Command greet not found"},
      {"greet", "vask://localhost", "Command greet not found"},
      {"plugin:window|close", kLocalPage, "Command plugin:window|close not allowed by ACL"},
      {"plugin:__vask_channel__|fetch", kLocalPage, "passes __vask_channel__|fetch"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.answer(c.command, c.from), c.answer) << c.command << " from " << c.from;
  }
}

TEST(OriginOf, OnlyTheLocalSchemeOnLocalhostIsLocal) {
  const OriginPolicy policy;
  struct Case {
    const char* url;
    bool local;
  };
  // Scheme and host decide together, and a port makes no difference. "vask:localhost" has no "//",
  // so localhost is its path and not a host.
  const Case cases[] = {
      {"vask://localhost/index.html", true},
      {"vask://localhost", true},
      {"vask://localhost:8080/x", true},
      {"vask://other/index.html", false},
      {"vask:localhost", false},
      {"http://localhost/", false},
      {"https://ops.example.org/", false},
      {"about:blank", false},
  };
  for (const auto& c : cases) {
    const Origin origin = origin_of(page(c.url), policy);
    EXPECT_EQ(std::holds_alternative<LocalOrigin>(origin), c.local) << c.url;
    if (!c.local) {
      // A remote origin has to keep the page's full URL, since the grant patterns are matched
      // against it.
      EXPECT_EQ(std::get<RemoteOrigin>(origin).url.href(), page(c.url).href());
    }
  }
  // A registered scheme counts as local even though its host here is "a" and not localhost.
  OriginPolicy with_scheme;
  with_scheme.registered_schemes = {"extra"};
  EXPECT_TRUE(std::holds_alternative<LocalOrigin>(origin_of(page("extra://a/b"), with_scheme)));
}

TEST(Patterns, LabelsAndUrlsAreGlobs) {
  EXPECT_TRUE(label_matches("main", "main"));
  EXPECT_TRUE(label_matches("ma*", "main"));
  EXPECT_TRUE(label_matches("m?in", "main"));
  // A star also matches nothing at all.
  EXPECT_TRUE(label_matches("*", ""));
  EXPECT_FALSE(label_matches("Main", "main"));
  // The pattern must cover the whole label; a prefix is not enough.
  EXPECT_FALSE(label_matches("mai", "main"));

  EXPECT_TRUE(url_pattern_matches("https://ops.example.org/*", page("https://OPS.example.org")));
  EXPECT_TRUE(url_pattern_matches("https://ops.example.org/*", page(kHostedPage)));
  // The slash after the host in the pattern is what keeps out a longer host name that merely
  // starts the same way.
  EXPECT_FALSE(
      url_pattern_matches("https://ops.example.org/*", page("https://ops.example.org.evil.test/")));
  // Without a star the pattern covers the root page alone, and this page is at /app/start.
  EXPECT_FALSE(url_pattern_matches("https://ops.example.org/", page(kHostedPage)));
}

// The parameters run web views first, while GrantEntry takes windows first, so the two lists swap
// places here.
GrantEntry local_grant(std::vector<std::string> webviews, std::vector<std::string> windows = {}) {
  return GrantEntry{LocalContext{}, std::move(windows), std::move(webviews), std::nullopt};
}
GrantEntry remote_grant(std::string pattern, std::vector<std::string> webviews) {
  return GrantEntry{RemoteContext{std::move(pattern)}, {}, std::move(webviews), std::nullopt};
}

TEST(FindGrants, GrantsMatchByContextAndLabels) {
  CommandGrantTables tables;
  tables.allowed_commands["plugin:window|close"] = {local_grant({"main"})};
  tables.allowed_commands["plugin:event|listen"] = {
      remote_grant("https://ops.example.org/*", {"ma*"})};
  // The web-view pattern "other" will not match "main", which leaves the window pattern "win-*" to
  // decide.
  tables.allowed_commands["plugin:app|version"] = {local_grant({"other"}, {"win-*"})};
  const Origin local = LocalOrigin{};
  const Origin hosted = RemoteOrigin{page(kHostedPage)};
  const Origin elsewhere = RemoteOrigin{page("https://ops.example.org.evil.test/")};

  // The window label comes before the web-view label in these calls.
  auto close = find_grants(tables, "plugin:window|close", "main", "main", local);
  ASSERT_TRUE(close.has_value());
  EXPECT_EQ(*close, std::vector<GrantEntry>{local_grant({"main"})});
  // A local grant does not extend to a remote page, whatever the labels; the listen case below
  // shows the reverse.
  EXPECT_FALSE(find_grants(tables, "plugin:window|close", "main", "main", hosted));
  EXPECT_FALSE(find_grants(tables, "plugin:window|close", "main", "second", local));

  EXPECT_TRUE(find_grants(tables, "plugin:event|listen", "w", "main", hosted));
  EXPECT_FALSE(find_grants(tables, "plugin:event|listen", "w", "main", elsewhere));
  EXPECT_FALSE(find_grants(tables, "plugin:event|listen", "w", "main", local));
  EXPECT_FALSE(find_grants(tables, "plugin:event|listen", "w", "xmain", hosted));

  // A window-label match is enough when no web-view pattern matches.
  EXPECT_TRUE(find_grants(tables, "plugin:app|version", "win-1", "main", local));
  // Neither list matches now: window "main" fails "win-*" and web view "main" fails "other".
  EXPECT_FALSE(find_grants(tables, "plugin:app|version", "main", "main", local));

  EXPECT_FALSE(find_grants(tables, "plugin:window|hide", "main", "main", local));
}

TEST(FindGrants, AMatchingDenyBeatsAGrantWhateverTheLabels) {
  CommandGrantTables tables;
  tables.allowed_commands["plugin:window|close"] = {local_grant({"*"}),
                                                    remote_grant("https://*", {"*"})};
  // The deny entries carry labels that match nothing here, while the grants above match every
  // label. The refusals below can therefore come only from the context of a deny entry.
  tables.denied_commands["plugin:window|close"] = {
      GrantEntry{LocalContext{}, {"nomatch"}, {"nomatch"}, std::nullopt},
      remote_grant("https://ops.example.org/*", {"nomatch"})};
  EXPECT_FALSE(find_grants(tables, "plugin:window|close", "main", "main", LocalOrigin{}));
  EXPECT_FALSE(
      find_grants(tables, "plugin:window|close", "main", "main", RemoteOrigin{page(kHostedPage)}));
  // The remote deny's pattern does not cover this host, so its grant stands.
  EXPECT_TRUE(find_grants(tables, "plugin:window|close", "main", "main",
                          RemoteOrigin{page("https://other.example.org/")}));
}

TEST(AuthoriseInvocation, GrantedInvocationsGoToTheirGroupOrAreNotFound) {
  CommandGrantTables tables;
  // Every key is granted to the hosted page, so the ACL refuses none of them and the answers show
  // what happens after it.
  for (const char* key : {"plugin:window|close", "plugin:window|fly", "plugin:tray|new",
                          "plugin:nosuch|x", "greet", "plugin:window|close|extra"}) {
    tables.allowed_commands[key] = {remote_grant("https://ops.example.org/*", {"main"})};
  }
  Fixture f(std::move(tables));
  EXPECT_EQ(f.answer("plugin:window|close", kHostedPage), "passes window|close");
  // Text after a second bar plays no part in the dispatch: the command is still close.
  EXPECT_EQ(f.answer("plugin:window|close|extra", kHostedPage), "passes window|close");
  // The window group exists but has no such command, so the error names the command and not the
  // plugin.
  EXPECT_EQ(f.answer("plugin:window|fly", kHostedPage), "Command fly not found");
  // A manifest alone makes no group: only the built-in ones exist.
  EXPECT_EQ(f.answer("plugin:tray|new", kHostedPage), "plugin tray not found");
  EXPECT_EQ(f.answer("plugin:nosuch|x", kHostedPage), "plugin nosuch not found");
  EXPECT_EQ(f.answer("greet", kHostedPage), "Command greet not found");

  auto granted = f.invoke("plugin:window|close", kHostedPage);
  ASSERT_TRUE(granted.has_value());
  EXPECT_EQ(granted->target, Authorised::Target::Plugin);
  // Hands back the entries that matched, here the single remote one.
  EXPECT_EQ(granted->grants.size(), 1u);
  // Another web view of the same page is not covered.
  EXPECT_EQ(f.invoke("plugin:window|close", kHostedPage, "second").error(),
            "Command plugin:window|close not allowed by ACL");
}

TEST(AuthoriseInvocation, AnApplicationManifestMakesLocalApplicationCommandsNeedAGrant) {
  CommandGrantTables tables;
  // With the flag unset the same call answers "Command greet not found", so this one field moves
  // the refusal into the ACL.
  tables.has_app_manifest = true;
  Fixture f(std::move(tables));
  EXPECT_EQ(f.answer("greet", kLocalPage), "Command greet not allowed by ACL");
}

TEST(AuthoriseInvocation, ReadsTheWindowLabelUnderTheWindowLock) {
  CommandGrantTables tables;
  // No web-view pattern is given, so only the window label can satisfy this grant. The call passes
  // only if the label returned by the reader is used.
  tables.allowed_commands["plugin:window|close"] = {local_grant({}, {"settings"})};
  Fixture f(std::move(tables));
  f.window_label = "settings";
  // Atomic because the probe thread writes it and the test thread reads it.
  std::atomic<bool> held_during_read{false};
  WindowLabelReader reader{&f.window_lock, [&] {
                             // Probe from another thread: try_lock on an owned mutex from the
                             // owning thread is not allowed.
                             std::thread probe([&] {
                               const bool got = f.window_lock.try_lock();
                               // A lock that was won is given back at once; otherwise the probe
                               // would end while still owning the mutex.
                               if (got) f.window_lock.unlock();
                               held_during_read = !got;
                             });
                             // Joined inside the reader, so the probe runs while the label is
                             // being read and not after the lock is released.
                             probe.join();
                             return f.window_label;
                           }};
  auto result = f.authority.authorise_invocation(
      Invocation{"plugin:window|close", "main", page(kLocalPage)}, reader, f.groups);
  EXPECT_TRUE(result.has_value());
  EXPECT_TRUE(held_during_read);
  // Released afterwards.
  EXPECT_TRUE(f.window_lock.try_lock());
  // The try_lock above took the mutex, and destroying a mutex that is still held is undefined
  // behaviour.
  f.window_lock.unlock();
}

}  // namespace
}  // namespace vask::acl
