// SPDX-License-Identifier: MIT
#include "shell/gtk/page_guards.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/gtk/web_context.h"

namespace vask::gtk {
namespace {

TEST(PageGuards, OnlyTheTopPagesOwnOriginMayPrompt) {
  const struct {
    const char* challenger;
    const char* top;
    bool prompts;
  } cases[] = {
      {"https://ops.example.org", "https://ops.example.org/app/?x=1", true},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/", true},
      {"https://ops.example.org", "https://ops.example.org:443/", true},  // default port
      {"https://evil.example.org", "https://ops.example.org/", false},
      {"http://ops.example.org", "https://ops.example.org/", false},        // scheme
      {"https://ops.example.org:8443", "https://ops.example.org/", false},  // port
      {"http://127.0.0.2:8080", "http://127.0.0.1:8080/", false},
      {"", "https://ops.example.org/", false},
      {"https://ops.example.org", nullptr, false},
      {"null", "about:blank", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(may_prompt_for(c.challenger, c.top), c.prompts)
        << c.challenger << " on " << (c.top ? c.top : "(none)");
}

TEST(PageGuards, MediaRegistryGoesIntoTheCacheDirectoryUnlessNamed) {
  namespace fs = std::filesystem;
  const fs::path cache = fs::temp_directory_path() / ("vask-registry-" + std::to_string(getpid()));
  unsetenv(kMediaRegistrySwitch);
  unsetenv(kMediaRegistryFallbackSwitch);
  point_media_registry_into(cache.string());
  const char* set = std::getenv(kMediaRegistrySwitch);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(fs::path(set), cache / "gstreamer-1.0" / "registry.bin");
  EXPECT_TRUE(fs::is_directory(cache / "gstreamer-1.0"));

  for (const char* name : {kMediaRegistrySwitch, kMediaRegistryFallbackSwitch}) {
    unsetenv(kMediaRegistrySwitch);
    setenv(name, "/users/own/registry", 1);
    point_media_registry_into(cache.string());
    EXPECT_STREQ(std::getenv(name), "/users/own/registry") << name;
    if (name != kMediaRegistrySwitch) {
      EXPECT_EQ(std::getenv(kMediaRegistrySwitch), nullptr);
    }
    unsetenv(name);
  }
  fs::remove_all(cache);
}

}  // namespace
}  // namespace vask::gtk
