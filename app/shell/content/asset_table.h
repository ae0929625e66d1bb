// SPDX-License-Identifier: MIT
// The front-end files built into the program, stored Brotli-compressed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vask::content {

using Bytes = std::vector<std::uint8_t>;

// One embedded file: its key ("/" + path under the front-end directory) and its compressed
// bytes. Both are views; the storage (static data of the generated source) outlives the table.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// Read-only map from asset key to compressed bytes. Keys match exactly: no case folding and no
// path normalisation.
class FrontendAssetTable {
 public:
  FrontendAssetTable() = default;
  explicit FrontendAssetTable(std::span<const AssetEntry> entries);

  // The decompressed bytes of key, or nothing when the key is absent or its stream does not
  // decode. Every call decompresses again.
  std::optional<Bytes> get(std::string_view key) const;

  // The stored bytes of key, as they are.
  std::optional<std::span<const std::uint8_t>> compressed(std::string_view key) const;

  bool contains(std::string_view key) const { return find(key) != nullptr; }
  std::size_t size() const { return entries_.size(); }

 private:
  const AssetEntry* find(std::string_view key) const;

  std::vector<AssetEntry> entries_;  // sorted by key
};

// Turns a path into an asset key: "/" is put in front unless it is already there.
std::string asset_key(std::string_view path);

// Decodes a whole Brotli stream (RFC 7932) with 4 KiB input and output buffers. Nothing when the
// stream is invalid, truncated or followed by extra bytes.
std::optional<Bytes> brotli_decompress(std::span<const std::uint8_t> compressed);

enum class CspHashKind : std::uint8_t { Script, Style };

struct CspHash {
  CspHashKind kind;
  std::string_view value;
};

// Everything the front-end embedding produces: the asset table and the content-security hashes
// of inline scripts and styles, for all pages and per page key.
struct EmbeddedAssets {
  FrontendAssetTable table;
  std::vector<CspHash> global_csp_hashes;
  std::map<std::string, std::vector<CspHash>, std::less<>> page_csp_hashes;

  std::optional<Bytes> get(std::string_view key) const { return table.get(key); }
  std::span<const CspHash> csp_hashes(std::string_view page_key) const;
};

}  // namespace vask::content
