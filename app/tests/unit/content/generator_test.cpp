// SPDX-License-Identifier: MIT
// The build-time generator, seen through a table it made from a fixture directory.
#include <gtest/gtest.h>

#include "shell/content/asset_table.h"
#include "test_assets.h"

namespace vask::config {
// Builds the table generated from the fixture directory, which the test below compares with the
// known file contents. The fixtures cover nested directories, names with spaces, question marks
// and non-ASCII letters, a hidden file, an empty file and binary data.
content::EmbeddedAssets make_fixture_assets();
}

namespace vask::content {
namespace {

using testing::text_of;

TEST(FrontendAssetGenerator, EveryFileUnderItsSlashKey) {
  const EmbeddedAssets assets = config::make_fixture_assets();
  // Bodies are std::string with an explicit length for the PNG, since it contains NUL bytes. The
  // split literal stops \x9F from absorbing the following "e" as a hex digit, and \? avoids a
  // trigraph.
  const std::pair<std::string_view, std::string> files[] = {
      {"/index.html", "<p>fixture</p>\n"},
      {"/sub/dir/app.js", "export {};\n"},
      {"/gr\xC3\xBC\xC3\x9F"
       "e.txt",
       "hallo\n"},
      {"/a b?\?=.css", "a{}\n"},
      {"/empty.txt", ""},
      {"/.hidden", "x"},
      {"/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)},
  };
  // The count rules out extra entries, which the lookups below could not reveal.
  EXPECT_EQ(assets.table.size(), std::size(files));
  for (const auto& [key, body] : files) {
    const auto bytes = assets.get(key);
    EXPECT_TRUE(bytes) << key;
    if (!bytes) continue;
    EXPECT_EQ(text_of(*bytes), body) << key;
  }
  EXPECT_FALSE(assets.get("/sub/dir"));
  EXPECT_FALSE(assets.get("index.html"));
  EXPECT_TRUE(assets.global_csp_hashes.empty());
  EXPECT_TRUE(assets.page_csp_hashes.empty());
}

}  // namespace
}  // namespace vask::content
