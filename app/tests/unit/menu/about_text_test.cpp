// SPDX-License-Identifier: MIT
#include "shell/menu/about_text.h"

#include <gtest/gtest.h>

namespace vask::menu {
namespace {

TEST(AboutText, VersionFromWhatIsGiven) {
  struct Case {
    std::optional<std::string> short_version, version;
    std::string shown;
  };
  // Both values give "0.1.0 (0.1.0.4711)"; one alone stands without brackets, whichever it is;
  // neither gives an empty string.
  const Case cases[] = {
      {"0.1.0", "0.1.0.4711", "0.1.0 (0.1.0.4711)"},
      {std::nullopt, "0.1.0.4711", "0.1.0.4711"},
      {"0.1.0", std::nullopt, "0.1.0"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    AboutDetails details;
    details.short_version = c.short_version;
    details.version = c.version;
    // The expected text also labels a failure, so the row with neither value adds no label of its
    // own.
    EXPECT_EQ(about_version_text(details), c.shown) << c.shown;
  }
}

}  // namespace
}  // namespace vask::menu
