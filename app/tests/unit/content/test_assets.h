// SPDX-License-Identifier: MIT
// Helpers for tables built inside the tests.
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/content/asset_table.h"

namespace vask::content::testing {

// Gives the content tests their expected page and the means to build asset tables by hand. Text is
// turned into bytes or Brotli data, OwnedTable collects those under their keys and hands them out
// as EmbeddedAssets, and text_of turns a response body back into text for comparison with this
// page. The comparison is byte for byte, so whitespace and line ends here count.
inline constexpr std::string_view kStartPage =
    "<!doctype html>\n"
    "<html lang=\"de\">\n"
    "  <head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\"><title>VASK ops Desktop</title></head>\n"
    "  <body "
    "style=\"font-family:system-ui,sans-serif;background:#f6f8f6;color:#173b2d;padding:3rem\">\n"
    "    <h1>VASK ops</h1>\n"
    "    <p>Die Desktop-App ben\xC3\xB6tigt eine konfigurierte VASK ops Web-Adresse.</p>\n"
    "    <p>Setze <code>VASK_OPS_APP_URL</code> vor dem Start oder Build auf die "
    "HTTPS-Adresse eurer Installation.</p>\n"
    "  </body>\n"
    "</html>\n";

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

inline std::vector<std::uint8_t> brotli(std::string_view text, int quality = 11, int window = 22) {
  // Sized for the encoder's worst case, so the compressed data fits in a single call.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Holds the buffer's capacity going in and the number of bytes written coming out. On failure
  // the function returns an empty vector, which no successful compression yields, even for empty
  // text.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()))
    return {};
  out.resize(size);
  return out;
}

// A table whose entries own their bytes for the life of the object.
class OwnedTable {
 public:
  void add(std::string key, std::vector<std::uint8_t> compressed) {
    // Key and data each get their own heap allocation, so their addresses stay fixed when the
    // outer vectors grow.
    keys_.push_back(std::make_unique<std::string>(std::move(key)));
    data_.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(compressed)));
    entries_.push_back({*keys_.back(), *data_.back()});
  }
  // Call this after the last add, because the table is built from the entries present now; the
  // other two members start empty.
  EmbeddedAssets assets() const { return EmbeddedAssets{FrontendAssetTable(entries_), {}, {}}; }

 private:
  std::vector<std::unique_ptr<std::string>> keys_;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> data_;
  std::vector<AssetEntry> entries_;
};

}  // namespace vask::content::testing
