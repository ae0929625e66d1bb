// SPDX-License-Identifier: MIT
#include "shell/content/asset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "config/assets/frontend_assets.h"
#include "test_assets.h"

namespace vask::content {
namespace {

using testing::brotli;
using testing::bytes_of;
using testing::kStartPage;
using testing::OwnedTable;
using testing::text_of;

// Follows the start page from its source file to the compressed entry in the embedded table and
// back, then tests the table and the Brotli decoder by themselves. Lookups match keys byte for
// byte and decompress on the way out. A key that is absent and an entry that cannot be decoded
// both end as an empty result.
TEST(StartPage, SourceFileIsTheNineLinePage) {
  // Binary mode prevents newline translation, which could change the byte count on some platforms.
  std::ifstream in(VASK_FRONTEND_DIR "/index.html", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(file.size(), 498U);
  EXPECT_EQ(std::ranges::count(file, '\n'), 9);
  EXPECT_EQ(file, kStartPage);
}

TEST(StartPage, EmbeddedTableHoldsOnlyTheCompressedPage) {
  const EmbeddedAssets assets = config::make_embedded_assets();
  EXPECT_EQ(assets.table.size(), 1U);
  EXPECT_TRUE(assets.global_csp_hashes.empty());
  EXPECT_TRUE(assets.page_csp_hashes.empty());
  EXPECT_TRUE(assets.csp_hashes("/index.html").empty());

  // Stream header: a 22-bit window (WBITS), then ISLAST set and ISLASTEMPTY clear, so the
  // page is one final meta-block.
  const auto stored = assets.table.compressed("/index.html");
  ASSERT_TRUE(stored);
  // The compressed size depends on the compressor and its settings as well as on the page, so a
  // change to any of them can move this number.
  EXPECT_EQ(stored->size(), 276U);
  ASSERT_FALSE(stored->empty());
  // 0x1B is 011011 in binary. The low four bits, 1011, encode the window, bit 4 is ISLAST and bit
  // 5 is ISLASTEMPTY; the mask drops the two bits above them.
  EXPECT_EQ(stored->front() & 0x3F, 0x1B);

  const auto page = assets.get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), 498U);
  EXPECT_EQ(text_of(*page), kStartPage);
}

TEST(FrontendAssetTable, KeysMatchExactly) {
  OwnedTable owned;
  owned.add("/index.html", brotli("page"));
  owned.add("/a/b.css", brotli("css"));
  const EmbeddedAssets assets = owned.assets();

  for (const char* miss : {"index.html", "/INDEX.HTML", "//index.html", "/./index.html",
                           "/index.html/", "/a//b.css", "/a/../a/b.css", ""})
    EXPECT_FALSE(assets.get(miss)) << miss;
  EXPECT_EQ(text_of(*assets.get("/index.html")), "page");
  EXPECT_EQ(text_of(*assets.get("/a/b.css")), "css");
}

TEST(FrontendAssetTable, AssetKeyPutsOneSlashInFront) {
  EXPECT_EQ(asset_key("index.html"), "/index.html");
  EXPECT_EQ(asset_key("/index.html"), "/index.html");
  // A path that already starts with a slash is left alone, so double slashes are not collapsed and
  // will miss in the table.
  EXPECT_EQ(asset_key("//x"), "//x");
  EXPECT_EQ(asset_key(""), "/");
}

TEST(BrotliDecompress, RoundTripsAcrossManyBuffers) {
  // Incompressible bytes make the compressed stream longer than one 4 KiB input buffer and
  // the output longer than many output buffers.
  std::mt19937 rng(7);
  std::string data(100'000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  const auto compressed = brotli(data, 5, 16);
  // Guards the premise of the test: unless the stream spans several input buffers, refilling the
  // input would go unexercised.
  ASSERT_GT(compressed.size(), 3 * 4096U);
  const auto out = brotli_decompress(compressed);
  ASSERT_TRUE(out);
  EXPECT_EQ(text_of(*out), data);

  // And a stream that expands a lot: a few bytes in, 1 MiB out.
  const std::string zeros(1 << 20, 'z');
  const auto small = brotli(zeros);
  ASSERT_LT(small.size(), 100U);
  EXPECT_EQ(brotli_decompress(small), bytes_of(zeros));
}

TEST(BrotliDecompress, EmptyPayloadDecodesToNothing) {
  // Compressing nothing still produces a stream, so this succeeds with zero bytes, while input of
  // no bytes at all is a failure in the next test.
  const auto out = brotli_decompress(brotli(""));
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->empty());
}

TEST(BrotliDecompress, BrokenStreamsAreMisses) {
  const auto good = brotli(kStartPage);
  ASSERT_FALSE(good.empty());

  auto truncated = good;
  truncated.resize(good.size() / 2);
  // The stream itself is complete here, so the decoder must also notice that input is left over
  // after the end.
  auto trailing = good;
  trailing.push_back(0x00);
  std::vector<std::uint8_t> garbage(64, 0xFF);

  EXPECT_FALSE(brotli_decompress({})) << "empty input";
  EXPECT_FALSE(brotli_decompress(truncated)) << "truncated";
  EXPECT_FALSE(brotli_decompress(trailing)) << "bytes after the stream";
  EXPECT_FALSE(brotli_decompress(garbage)) << "not a stream";

  OwnedTable owned;
  owned.add("/index.html", garbage);
  EXPECT_FALSE(owned.assets().get("/index.html"));
}

}  // namespace
}  // namespace vask::content
