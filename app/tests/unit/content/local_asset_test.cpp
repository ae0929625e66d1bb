// SPDX-License-Identifier: MIT
#include "shell/content/local_asset.h"

#include <gtest/gtest.h>

#include "config/assets/frontend_assets.h"
#include "shell/core/log.h"
#include "test_assets.h"

namespace vask::content {
namespace {

using testing::brotli;
using testing::bytes_of;
using testing::kStartPage;
using testing::OwnedTable;
using testing::text_of;

// Covers how a request path becomes a body with a content type. resolve_asset decodes the path,
// tries the name and its fallbacks in the table, and reports an error only when the last one fails
// too. The type is chosen from the requested name and the body: some extensions decide outright,
// otherwise the leading bytes are sniffed, and HTML is the last resort. The later tests take that
// choice and the two sniffers one at a time, using the short binary samples defined here.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
// The length is passed explicitly because construction from a plain C string would stop at the
// first NUL byte; the count must change with the literal.
const std::string kGzip("\x1f\x8b\x08\0\0\0\0\0", 8);
const std::string kPdf("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", 15);
const std::string kIco("\0\0\1\0\1\0\x10\x10", 8);

struct ResolveCase {
  std::string_view path;
  std::string_view content_type;
};

TEST(ResolveAsset, EveryLocalPathServesTheStartPage) {
  const EmbeddedAssets assets = config::make_embedded_assets();
  // The body is the start page in each case, but the type follows the requested name, so
  // "/style.css" yields HTML text labelled text/css. Percent escapes are decoded before the
  // lookup: "/%69ndex.html" becomes "/index.html". A trailing slash is dropped as well.
  const ResolveCase cases[] = {
      {"/", "text/html"},
      {"", "text/html"},
      {"/index.html", "text/html"},
      {"/index.html/", "text/html"},
      {"/%69ndex.html", "text/html"},
      {"/missing", "text/html"},     // no extension: sniffed as HTML
      {"/logo.png", "text/html"},    // png is not known: sniffed as HTML
      {"/INDEX.HTML", "text/html"},  // keys are case-sensitive; the last fallback serves
      {"/style.css", "text/css"},    // the extension decides for text formats
      {"/data.json", "application/json"},
      {"/notes.txt", "text/plain"},
      {"/a/b/c.svg", "image/svg+xml"},
      {"/%FF", "text/html"},
      {"//", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto asset = resolve_asset(assets, c.path);
    // GoogleTest evaluates the streamed message only when the check fails, so error() is read only
    // when there is an error to read.
    EXPECT_TRUE(asset) << asset.error();
    if (!asset) continue;
    EXPECT_EQ(text_of(asset->body), kStartPage);
    EXPECT_EQ(asset->content_type, c.content_type);
    EXPECT_FALSE(asset->csp);
  }
}

TEST(ResolveAsset, FallbacksAreTriedInOrder) {
  // For "/docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and finally
  // "/index.html". The entries overlap on purpose, so that a changed order would serve a different
  // body.
  OwnedTable owned;
  owned.add("/index.html", brotli(kStartPage));
  owned.add("/docs.html", brotli("<p>docs</p>"));
  owned.add("/docs/index.html", brotli("docs index"));
  owned.add("/guide/index.html", brotli("<p>guide</p>"));
  owned.add("/readme.txt.html", brotli("read me"));
  owned.add("/logo.png", brotli(kPng));
  // The literal is split because \xFF would otherwise take the "b" as another hex digit.
  owned.add("/bad.html", brotli("a\xFF"
                                "b"));
  owned.add("/bad.bin", brotli("a\xFF"
                               "b"));
  owned.add("/x/", brotli("slash key"));
  const EmbeddedAssets assets = owned.assets();

  // "/readme.txt" is found under "/readme.txt.html" yet typed as text/plain from the name that was
  // asked for. The two bad entries hold the same bytes: the HTML one has its invalid byte replaced
  // by U+FFFD, whereas the binary one is returned unchanged.
  struct Case {
    std::string_view path;
    std::string body;
    std::string_view content_type;
  } cases[] = {
      {"/docs", "<p>docs</p>", "text/html"},  // name.html wins over name/index.html
      {"/guide", "<p>guide</p>", "text/html"},
      {"/guide/", "<p>guide</p>", "text/html"},
      {"/readme.txt", "read me", "text/plain"},  // the type follows the name, not the key
      {"/logo.png", kPng, "image/png"},
      {"/bad.html",
       "a\uFFFD"
       "b",
       "text/html"},  // pages are served as valid UTF-8
      {"/bad.bin",
       "a\xFF"
       "b",
       "application/octet-stream"},                            // other bytes pass untouched
      {"//index.html", std::string(kStartPage), "text/html"},  // only one "/" is removed
      {"/x/", std::string(kStartPage), "text/html"},           // "/x/" is never looked up
      {"/nothing/here", std::string(kStartPage), "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto asset = resolve_asset(assets, c.path);
    EXPECT_TRUE(asset) << asset.error();
    if (!asset) continue;
    EXPECT_EQ(text_of(asset->body), c.body);
    EXPECT_EQ(asset->content_type, c.content_type);
  }
}

TEST(ResolveAsset, CorruptEntryIsMissingAndNamesTheAsset) {
  OwnedTable owned;
  // The only entry cannot be decompressed, so even the last fallback misses and the request fails.
  owned.add("/index.html", std::vector<std::uint8_t>(40, 0xFF));
  const EmbeddedAssets assets = owned.assets();

  // The message names what was requested, not the fallback tried last: one leading slash and a
  // trailing slash are removed, an empty name becomes index.html, and a byte that is not valid
  // UTF-8 shows as U+FFFD.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", "asset not found: index.html"},
      {"", "asset not found: index.html"},
      {"/index.html", "asset not found: index.html"},
      {"/missing/", "asset not found: missing"},
      {"/%FF", "asset not found: \uFFFD"},
      {"//a", "asset not found: /a"},
  };
  for (const auto& [path, error] : cases) {
    const auto asset = resolve_asset(assets, path);
    EXPECT_FALSE(asset) << path;
    if (asset) continue;
    EXPECT_EQ(asset.error(), error);
  }
}

TEST(ResolveAsset, TracesEachMissAndTheFailure) {
  std::vector<std::pair<core::LogLevel, std::string>> records;
  core::set_log_sink([&](core::LogLevel level, std::string_view, std::string_view message) {
    records.emplace_back(level, std::string(message));
  });
  // The sink is global and captures the local records by reference, so it must be gone before they
  // are destroyed. A destructor does this even when the ASSERT below returns early, and since this
  // object is declared after records, it is destroyed first.
  struct Uninstall {
    ~Uninstall() { core::set_log_sink({}); }
  } uninstall;

  OwnedTable owned;
  owned.add("/index.html", std::vector<std::uint8_t>(4, 0xFF));
  ASSERT_FALSE(resolve_asset(owned.assets(), "/a"));
  using L = core::LogLevel;
  // Each miss with a fallback left logs a debug record naming both keys. The last miss, on
  // "/index.html", has nothing further to try and produces only the error.
  EXPECT_EQ(records, (std::vector<std::pair<L, std::string>>{
                         {L::Debug, "asset /a not found; trying /a.html"},
                         {L::Debug, "asset /a.html not found; trying /a/index.html"},
                         {L::Debug, "asset /a/index.html not found; trying /index.html"},
                         {L::Error, "asset not found: a"},
                     }));
}

TEST(ChooseContentType, ExtensionBodyAndFallbacks) {
  const std::string html(kStartPage);
  // The PNG sample under text names shows that those extensions win without a look at the body.
  // For ico, mp4 and rtf the body wins if it is recognised, so a PNG called favicon.ico is
  // image/png. A recognised body also beats "bin": gzip data in blob.bin is application/gzip. Only
  // the part after the last dot counts, and its case does not matter.
  struct Case {
    std::string body;
    std::string_view name;
    std::string_view type;
  } cases[] = {
      // Text formats: the extension decides whatever the body holds.
      {kPng, "a.css", "text/css"},
      {kPng, "a.less", "text/css"},
      {kPng, "a.sass", "text/css"},
      {kPng, "a.styl", "text/css"},
      {kPng, "a.csv", "text/csv"},
      {kPng, "a.html", "text/html"},
      {kPng, "a.js", "text/javascript"},
      {kPng, "a.mjs", "text/javascript"},
      {kPng, "a.json", "application/json"},
      {kPng, "a.jsonld", "application/ld+json"},
      {kPng, "a.svg", "image/svg+xml"},
      {kPng, "a.txt", "text/plain"},
      {kPng, "A.TXT", "text/plain"},
      {kPng, "json", "application/json"},  // no ".": the whole name is the extension
      // ico, mp4 and rtf are sniffed first, then fall back to their own type.
      {kPng, "favicon.ico", "image/png"},
      {kIco, "favicon.ico", "image/vnd.microsoft.icon"},
      {"plain words", "favicon.ico", "image/vnd.microsoft.icon"},
      {"plain words", "clip.mp4", "video/mp4"},
      {"{\\rtf1\\ansi hi}", "a.rtf", "application/rtf"},
      {"plain words", "a.rtf", "application/rtf"},
      // Unknown extensions: the body, then "bin", then HTML.
      {kPng, "logo.png", "image/png"},
      {kGzip, "archive.tar.gz", "application/gzip"},
      {kGzip, "blob.bin", "application/gzip"},
      {kPdf, "doc", "application/pdf"},
      {html, "page.htm", "text/html"},
      {"plain words", "page.htm", "text/html"},
      {"plain words", "blob.bin", "application/octet-stream"},
      {"plain words", "BLOB.BIN", "application/octet-stream"},
      {"plain words", "font.woff2", "text/html"},
      {"", "x", "text/html"},
      {"", "x.bin", "application/octet-stream"},
      {"<html", "x", "text/html"},  // not confirmed as HTML, yet HTML is the last fallback
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_content_type(bytes_of(c.body), c.name), c.type)
        << c.name << " / " << c.body.substr(0, 8);
}

TEST(SniffHtml, OpeningFollowedByBracketOrSpace) {
  // After optional white space the body must start with a known opening in any case, followed
  // directly by ">" or a space. So "<p>" matches, while "<p\t>" fails on the tab and "<!---->"
  // fails because a hyphen follows "<!--". A byte order mark is not skipped as white space.
  const std::pair<std::string_view, bool> cases[] = {
      {"<html>", true},
      {"<HTML lang=de>", true},
      {"<!doctype html>\n", true},
      {"<!DOCTYPE HTML >", true},
      {"<HeAd>", true},
      {"<script>", true},
      {"<iframe src>", true},
      {"<h1>", true},
      {"<div>", true},
      {"<font>", true},
      {"<table>", true},
      {"<a href>", true},
      {"<style>", true},
      {"<title>", true},
      {"<b>", true},
      {"<body style>", true},
      {"<br>", true},
      {"<p>", true},
      {"<!-- note -->", true},
      {" \t\r\n\f<p>", true},  // after leading white space
      {"<html", false},        // neither ">" nor a space follows
      {"<p", false},
      {"<htmlx>", false},
      {"<p\t>", false},
      {"<h2>", false},
      {"<!---->", false},
      {"<!doctype>", false},
      {"x<p>", false},
      {"\xEF\xBB\xBF<p>", false},
      {"<?xml version=\"1.0\"?>", false},
      {"", false},
      {"   ", false},
  };
  for (const auto& [body, html] : cases) EXPECT_EQ(sniff_html(bytes_of(body)), html) << body;
}

TEST(SniffContentType, KnownFormatsByLeadingBytes) {
  // An empty optional means that the bytes settle nothing, which leaves choose_content_type to go
  // on to its own fallbacks.
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {kPng, "image/png"},
      {kGzip, "application/gzip"},
      {kPdf, "application/pdf"},
      {"<p>hello</p>", "text/html"},
      {"  <!DOCTYPE html><html>", "text/html"},
      {"<html", std::nullopt},  // GIO alone would call it HTML; our rule does not
      {"plain words", std::nullopt},
      {std::string("\x01\x02\x03\0\xFF", 5), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, type] : cases) {
    const auto sniffed = sniff_content_type(bytes_of(body));
    // The failure message in the else branch dereferences the result, which is valid because it is
    // built only when an unexpected type is present.
    if (type)
      EXPECT_EQ(sniffed, std::string(*type)) << body.substr(0, 8);
    else
      EXPECT_FALSE(sniffed) << body.substr(0, 8) << " gave " << *sniffed;
  }
}

}  // namespace
}  // namespace vask::content
