// SPDX-License-Identifier: MIT
#include "shell/webkit/page_guards.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/gtk/web_context.h"

namespace vask::gtk {
namespace {

TEST(PageGuards, OnlyTheTopPagesOwnOriginOrTheNextOneMayPrompt) {
  const struct {
    const char* challenger;
    const char* top;
    const char* loading;  // the main frame's load under way, if any
    bool prompts;
  } cases[] = {
      {"https://ops.example.org", "https://ops.example.org/app/?x=1", nullptr, true},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/", nullptr, true},
      {"https://ops.example.org", "https://ops.example.org:443/", nullptr, true},  // default port
      {"https://evil.example.org", "https://ops.example.org/", nullptr, false},
      {"http://ops.example.org", "https://ops.example.org/", nullptr, false},        // scheme
      {"https://ops.example.org:8443", "https://ops.example.org/", nullptr, false},  // port
      {"http://127.0.0.2:8080", "http://127.0.0.1:8080/", nullptr, false},
      {"", "https://ops.example.org/", nullptr, false},
      {"https://ops.example.org", nullptr, nullptr, false},
      {"null", "about:blank", nullptr, false},
      // A link or redirect to another application: its target is the next top page.
      {"http://127.0.0.2:8080", "http://127.0.0.1:8080/", "http://127.0.0.2:8080/app", true},
      {"https://ops.example.org", "https://ops.example.org/", "https://other.example.org/", true},
      {"https://billing.example.org", nullptr, "https://billing.example.org/login", true},
      // Any other origin still asks in vain, the target's host under another scheme too.
      {"https://evil.example.org", "https://ops.example.org/", "https://other.example.org/", false},
      {"http://other.example.org", "https://ops.example.org/", "https://other.example.org/", false},
      {"null", "about:blank", "about:blank", false},
      {"", "https://ops.example.org/", "https://other.example.org/", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(webkit::may_prompt_for(c.challenger, c.top, c.loading), c.prompts)
        << c.challenger << " on " << (c.top ? c.top : "(none)") << " loading "
        << (c.loading ? c.loading : "(none)");
}

TEST(PageGuards, MediaRegistryGoesIntoTheCacheDirectoryUnlessNamed) {
  namespace fs = std::filesystem;
  const fs::path cache = fs::temp_directory_path() / ("vask-registry-" + std::to_string(getpid()));
  unsetenv(glib::kMediaRegistrySwitch);
  unsetenv(glib::kMediaRegistryFallbackSwitch);
  glib::point_media_registry_into(cache.string());
  const char* set = std::getenv(glib::kMediaRegistrySwitch);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(fs::path(set), cache / "gstreamer-1.0" / "registry.bin");
  // Only named: the directory is made with the website data's, once the start goes on.
  EXPECT_FALSE(fs::exists(cache));

  for (const char* name : {glib::kMediaRegistrySwitch, glib::kMediaRegistryFallbackSwitch}) {
    unsetenv(glib::kMediaRegistrySwitch);
    setenv(name, "/users/own/registry", 1);
    glib::point_media_registry_into(cache.string());
    EXPECT_STREQ(std::getenv(name), "/users/own/registry") << name;
    if (name != glib::kMediaRegistrySwitch) {
      EXPECT_EQ(std::getenv(glib::kMediaRegistrySwitch), nullptr);
    }
    unsetenv(name);
  }
  fs::remove_all(cache);
}

}  // namespace
}  // namespace vask::gtk
