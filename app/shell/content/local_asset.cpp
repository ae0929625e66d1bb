// SPDX-License-Identifier: MIT
#include "shell/content/local_asset.h"

#include <gio/gio.h>

#include <array>
#include <memory>

#include "shell/core/http_text.h"
#include "shell/core/log.h"
#include "shell/url/text.h"

namespace vask::content {
namespace {

// Finds the embedded file for a request path and decides its content type. resolve_asset decodes
// the path, tries a short list of keys, makes pages valid UTF-8 and then calls choose_content_type
// with the final body. That function weighs the extension against what sniff_content_type sees in
// the bytes. The tables are tied together by position: kKnownExtensions, extension_decides and the
// fixed indexes in choose_content_type all count into this array, so reordering it changes them
// all.
constexpr std::array<std::string_view, 12> kContentTypes = {
    "text/css",
    "text/csv",
    "text/html",
    "image/vnd.microsoft.icon",
    "text/javascript",
    "application/json",
    "application/ld+json",
    "video/mp4",
    "application/octet-stream",
    "application/rtf",
    "image/svg+xml",
    "text/plain",
};

struct KnownExtension {
  std::string_view extension;
  std::size_t index;
};

constexpr std::array<KnownExtension, 15> kKnownExtensions = {{
    {"css", 0},
    {"less", 0},
    {"sass", 0},
    {"styl", 0},
    {"csv", 1},
    {"html", 2},
    {"ico", 3},
    {"js", 4},
    {"mjs", 4},
    {"json", 5},
    {"jsonld", 6},
    {"mp4", 7},
    {"rtf", 9},
    {"svg", 10},
    {"txt", 11},
}};

// Indexes whose extension wins over whatever the body holds.
constexpr bool extension_decides(std::size_t index) {
  // Icons, MP4, plain binary and RTF give way to a type found in the body; a .css file stays
  // text/css even if it opens like HTML.
  return index != 3 && index != 7 && index != 8 && index != 9;
}

// Compares exactly, so the caller lower-cases the extension first.
std::optional<std::size_t> known_extension(std::string_view extension) {
  for (const auto& known : kKnownExtensions)
    if (known.extension == extension) return known.index;
  return std::nullopt;
}

// Written in upper case because sniff_html raises the body's letters before comparing; a
// lower-case entry would not match.
constexpr std::array<std::string_view, 17> kHtmlOpenings = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
    "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P",
    "<!--",
};

bool is_html_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

constexpr std::string_view kLogTarget = "vask::content";

struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// The key of the nth look-up of resolve_asset: the name, then its fallbacks in order.
std::string candidate_key(const std::string& name, int n) {
  // The cases must agree with the four passes in resolve_asset, which also asks for the next key
  // to name it in the log.
  switch (n) {
    case 0:
      return asset_key(name);
    case 1:
      return asset_key(name + ".html");
    case 2:
      return asset_key(name + "/index.html");
    default:
      return "/index.html";
  }
}

}  // namespace

bool sniff_html(std::span<const std::uint8_t> body) {
  std::size_t i = 0;
  while (i < body.size() && is_html_space(body[i])) ++i;
  const auto rest = body.subspan(i);
  for (std::string_view opening : kHtmlOpenings) {
    // One more byte than the opening is needed, as the byte after it is tested below. That test
    // keeps "<B" from matching "<br>" or "<body>", which have entries of their own.
    if (rest.size() <= opening.size()) continue;
    bool match = true;
    for (std::size_t k = 0; k < opening.size() && match; ++k) {
      std::uint8_t c = rest[k];
      if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - ('a' - 'A'));
      match = c == static_cast<std::uint8_t>(opening[k]);
    }
    if (match && (rest[opening.size()] == '>' || rest[opening.size()] == ' ')) return true;
  }
  return false;
}

std::optional<std::string> sniff_content_type(std::span<const std::uint8_t> body) {
  if (sniff_html(body)) return std::string("text/html");
  if (body.empty()) return std::nullopt;

  gboolean uncertain = FALSE;
  // No file name is passed, so GIO judges by the bytes alone. An uncertain guess counts as none.
  GCharPtr guessed(g_content_type_guess(nullptr, body.data(), body.size(), &uncertain));
  if (!guessed || uncertain) return std::nullopt;
  GCharPtr mime(g_content_type_get_mime_type(guessed.get()));
  if (!mime) return std::nullopt;
  const std::string_view type(mime.get());
  // GIO's own HTML guess is looser than our rule; only the rule above may say HTML.
  if (type == "text/plain" || type == "text/html" || type == "application/octet-stream" ||
      type == "application/x-zerosize")
    return std::nullopt;
  return std::string(type);
}

std::string choose_content_type(std::span<const std::uint8_t> body, std::string_view name) {
  // Without a dot the whole name is taken as the extension, so "about" is looked up as "about" and
  // is not known.
  const std::size_t dot = name.rfind('.');
  const std::string extension =
      core::ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
  const std::optional<std::size_t> known = known_extension(extension);

  // The order is the rule: a deciding extension, then the body, then "bin" and the weaker
  // extensions, and HTML when nothing else fits.
  if (known && extension_decides(*known)) return std::string(kContentTypes[*known]);
  if (auto sniffed = sniff_content_type(body)) return *std::move(sniffed);
  if (extension == "bin") return std::string(kContentTypes[8]);
  if (known) return std::string(kContentTypes[*known]);
  return std::string(kContentTypes[2]);
}

std::expected<LocalAsset, std::string> resolve_asset(const EmbeddedAssets& assets,
                                                     std::string_view path) {
  // One trailing slash goes before decoding: "/docs/" becomes the name "docs", tried as "/docs",
  // "/docs.html", "/docs/index.html" and "/index.html". A lone "/" leaves nothing and becomes
  // "index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  const std::string decoded = url::utf8_lossy(url::percent_decode(path));
  std::string name;
  if (decoded.empty())
    name = "index.html";
  else
    name = decoded.starts_with('/') ? decoded.substr(1) : decoded;

  std::optional<Bytes> bytes;
  std::string hit;
  for (int n = 0; n < 4; ++n) {
    hit = candidate_key(name, n);
    // An entry that does not decompress looks the same as a missing one here, so the next key is
    // tried.
    bytes = assets.get(hit);
    if (bytes) break;
    if (n < 3)
      core::log(core::LogLevel::Debug, kLogTarget,
                "asset " + hit + " not found; trying " + candidate_key(name, n + 1));
  }
  if (!bytes) {
    std::string error = "asset not found: " + name;
    core::log(core::LogLevel::Error, kLogTarget, error);
    return std::unexpected(std::move(error));
  }

  LocalAsset asset;
  // Tests the key that was found, not the name asked for, so "docs" served from "/docs.html" is
  // treated as a page.
  if (hit.ends_with(".html")) {
    // Pages are served as valid UTF-8. No content security policy is configured, so the text
    // needs no nonce rewriting and gets no policy header.
    if (url::is_valid_utf8(*bytes)) {
      asset.body = *std::move(bytes);
    } else {
      const std::string text = url::utf8_lossy(*bytes);
      asset.body.assign(text.begin(), text.end());
    }
  } else {
    asset.body = *std::move(bytes);
  }
  // Runs after the body has its final form and uses the requested name: "docs" has no known
  // extension, so its body is sniffed and HTML is the fallback.
  asset.content_type = choose_content_type(asset.body, name);
  return asset;
}

}  // namespace vask::content
