/*
 * Turns percent-encoded text and raw bytes into strings without ever rejecting input. Percent
 * decoding copies a malformed escape through unchanged, while UTF-8 repair puts U+FFFD in place of
 * each ill-formed piece. Both are single passes over the input that keep no state between calls.
 * Decoded escapes can form bytes that are not valid UTF-8, and percent decoding does not check for
 * that.
 */
#include "shell/content/text.h"

namespace vask::content {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// Decodes once only: "%2541" becomes "%41", because the scan resumes after the three characters it
// consumed. "%zz" and a trailing "%4" stay as they are, and "+" is not turned into a space.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Length of the sequence and the allowed range of its second byte (Unicode table 3-7).
    std::size_t len = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      // The narrowed second-byte ranges reject overlong forms (after E0 and F0), surrogates (after
      // ED) and values above U+10FFFF (after F4).
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (std::size_t k = 1; k < len; ++k, ++j) {
      const std::uint8_t lo_k = (k == 1) ? lo : std::uint8_t{0x80};
      const std::uint8_t hi_k = (k == 1) ? hi : std::uint8_t{0xBF};
      if (j >= n || bytes[j] < lo_k || bytes[j] > hi_k) {
        ok = false;
        break;
      }
    }
    if (ok) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
    } else {
      // The valid prefix [i, j) is one maximal subpart: one replacement for all of it.
      out.append(kReplacement);
    }
    // The byte that broke a sequence is examined again: E2 82 41 gives one U+FFFD and then "A". As
    // j is at least i + 1, the loop always advances.
    i = j;
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  return utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace vask::content
