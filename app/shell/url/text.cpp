// SPDX-License-Identifier: MIT
#include "shell/url/text.h"

namespace vask::url {
namespace {

// Decodes percent escapes and checks or repairs UTF-8. Both is_valid_utf8 and utf8_lossy step
// through the bytes with scan, which reports how many bytes to take and whether they are well
// formed; the first stops at a bad sequence, the second replaces it. percent_decode works on bytes
// alone, so its result need not be valid UTF-8.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Sequence {
  std::size_t length;  // bytes taken: the whole sequence, or its maximal ill-formed subpart
  bool valid;
};

// The UTF-8 sequence that starts at bytes[i], checked against Unicode table 3-7.
Sequence scan(std::span<const std::uint8_t> bytes, std::size_t i) {
  const std::uint8_t b = bytes[i];
  if (b < 0x80) return {1, true};
  std::size_t len = 0;
  std::uint8_t lo = 0x80;  // allowed range of the second byte
  std::uint8_t hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    // The narrower second-byte ranges shut out overlong forms after E0 and F0, surrogates after
    // ED, and values above U+10FFFF after F4.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t k = 1; k < len; ++k) {
    const std::size_t j = i + k;
    // The offending byte is not counted, so it is scanned again: E2 82 41 gives length 2, one
    // replacement, and then "A".
    if (j >= bytes.size() || bytes[j] < lo || bytes[j] > hi) return {k, false};
    lo = 0x80;
    hi = 0xBF;
  }
  return {len, true};
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // The decoded byte is not looked at again, so "%2541" becomes "%41" and not "A".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence s = scan(bytes, i);
    if (!s.valid) return false;
    i += s.length;
  }
  return true;
}

bool is_valid_utf8(std::string_view bytes) {
  return is_valid_utf8(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t run = 0;  // start of the current run of valid bytes
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Sequence s = scan(bytes, i);
    if (s.valid) {
      i += s.length;
      continue;
    }
    // Copies the valid bytes gathered since the last replacement in one piece.
    out.append(reinterpret_cast<const char*>(bytes.data() + run), i - run);
    out.append(kReplacement);
    i += s.length;
    run = i;
  }
  out.append(reinterpret_cast<const char*>(bytes.data() + run), bytes.size() - run);
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  return utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace vask::url
