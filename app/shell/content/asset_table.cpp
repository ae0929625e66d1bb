// SPDX-License-Identifier: MIT
#include "shell/content/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace vask::content {
namespace {

// Holds the embedded files sorted by key, finds them by binary search and decompresses them on
// request. FrontendAssetTable::get and compressed share find; get then hands the stored bytes to
// brotli_decompress, which collects the output through one fixed buffer. An empty result from get
// can mean an absent key or a stream that did not decode.
constexpr std::size_t kChunk = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

FrontendAssetTable::FrontendAssetTable(std::span<const AssetEntry> entries)
    : entries_(entries.begin(), entries.end()) {
  // find depends on this order. The sort is stable, so of two entries with the same key the one
  // given first is found.
  std::ranges::stable_sort(entries_, {}, &AssetEntry::key);
}

const AssetEntry* FrontendAssetTable::find(std::string_view key) const {
  // lower_bound gives the first key not below the wanted one, so "/b" among "/a" and "/c" lands on
  // "/c"; hence the equality test.
  auto it = std::ranges::lower_bound(entries_, key, {}, &AssetEntry::key);
  return (it != entries_.end() && it->key == key) ? &*it : nullptr;
}

std::optional<Bytes> FrontendAssetTable::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return brotli_decompress(entry->compressed);
}

std::optional<std::span<const std::uint8_t>> FrontendAssetTable::compressed(
    std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return entry->compressed;
}

std::string asset_key(std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  std::string key;
  key.reserve(path.size() + 1);
  key.push_back('/');
  key.append(path);
  return key;
}

std::optional<Bytes> brotli_decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  Bytes result;
  result.reserve(compressed.size());
  std::array<std::uint8_t, kChunk> out_buf;

  // The input is fed in chunks of at most kChunk bytes straight from the stored bytes.
  const std::uint8_t* next_in = compressed.data();
  const std::uint8_t* const end_in = compressed.data() + compressed.size();
  // Starting at 0 makes the decoder ask for input on the first pass, so the first chunk is set in
  // the same place as the later ones.
  std::size_t avail_in = 0;
  for (;;) {
    std::size_t avail_out = out_buf.size();
    std::uint8_t* next_out = out_buf.data();
    const BrotliDecoderResult status = BrotliDecoderDecompressStream(
        decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Output is collected before the status is looked at, because the final call can deliver bytes
    // too.
    result.insert(result.end(), out_buf.data(), next_out);

    switch (status) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what was stored.
        if (avail_in != 0 || next_in != end_in) return std::nullopt;
        return result;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (next_in == end_in) return std::nullopt;  // truncated
        // The decoder has used up the last chunk when it asks for more, so next_in already points
        // at the next: 10000 bytes go in as 4096, 4096 and 1808.
        avail_in = std::min<std::size_t>(kChunk, static_cast<std::size_t>(end_in - next_in));
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

// The span points into the map's vector and holds the page's own hashes only, not the global ones.
std::span<const CspHash> EmbeddedAssets::csp_hashes(std::string_view page_key) const {
  auto it = page_csp_hashes.find(page_key);
  if (it == page_csp_hashes.end()) return {};
  return it->second;
}

}  // namespace vask::content
