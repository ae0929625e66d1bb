// SPDX-License-Identifier: MIT
#include "shell/url/host.h"

#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>

#include "shell/url/percent.h"
#include "shell/url/text.h"

namespace vask::url::detail {
namespace {

using ByteSet = std::array<bool, 256>;

// Turns the host part of a URL into its normalized text or a ParseError. Square brackets lead to
// the IPv6 parser, and an opaque host is only checked and encoded. Other input is percent-decoded,
// converted to an ASCII domain and, if its last label is a number, read as an IPv4 address.
// Forbidden characters are looked for after decoding and mapping, because both steps can produce
// them. The calls share only constant tables and one ICU object made on first use.
constexpr ByteSet make_forbidden_host_set() {
  ByteSet set{};
  // The length is spelled out because the text begins with a NUL; without it the view would end
  // there and the set would be empty.
  for (char c : std::string_view{"\0\t\n\r #/:<>?@[\\]^|", 17})
    set[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr ByteSet make_forbidden_domain_set() {
  ByteSet set = make_forbidden_host_set();
  for (int c = 0; c <= 0x1F; ++c) set[c] = true;
  // Opaque hosts may contain "%", domains may not: one still present after decoding, as from
  // "%25", is refused.
  set['%'] = true;
  set[0x7F] = true;
  return set;
}

constexpr ByteSet kForbiddenHost = make_forbidden_host_set();
constexpr ByteSet kForbiddenDomain = make_forbidden_domain_set();

bool is_forbidden_host_byte(unsigned char c) { return kForbiddenHost[c]; }
bool is_forbidden_domain_byte(unsigned char c) { return kForbiddenDomain[c]; }

// ---- IPv4 ----------------------------------------------------------------------------------

// The IPv4 number parser; values above 2^32 saturate, since every such value fails later.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part, as between the dots of "1..2", is not a number.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // The prefix picks the radix: "0x10" is 16, "010" is 8 and "08" fails on its digit. A bare "0x"
  // has no digits left and counts as 0, while a lone "0" stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  // From a value of at most 2^33 the next step stays below 2^38, so the 64-bit product can't wrap.
  // The cap still lies above 2^32, the highest limit parse_ipv4 compares with.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 33;
  for (char ch : input) {
    const unsigned char c = static_cast<unsigned char>(ch);
    int digit = -1;
    if (radix == 16) {
      digit = hex_value(c);
    } else if (c >= '0' && c <= '9' && c - '0' < radix) {
      digit = c - '0';
    }
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > kCap) value = kCap;
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  if (!input.empty() && input.back() == '.') {
    input.remove_suffix(1);
    // A single item that is empty: the input was "." or "".
    if (input.empty()) return false;
  }
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && c >= '0' && c <= '9';
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

std::expected<std::string, ParseError> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  while (true) {
    const std::size_t dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    // Checked before the store below, so a fifth part fails instead of writing past the array.
    if (count == 4) return std::unexpected(ParseError::InvalidIpv4Address);
    const auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected(ParseError::InvalidIpv4Address);
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::unexpected(ParseError::InvalidIpv4Address);
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part fills all the bytes the others leave: below 2^32 when it stands alone, below
  // 2^24 after one part, below 256 after three.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) {
    return std::unexpected(ParseError::InvalidIpv4Address);
  }
  std::uint64_t address = last;
  // "1.2.3" becomes (1 << 24) + (2 << 16) + 3, which is written as 1.2.0.3.
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// ---- IPv6 ----------------------------------------------------------------------------------

bool is_digit(int c) { return c >= '0' && c <= '9'; }

std::expected<std::string, ParseError> parse_ipv6(std::string_view input) {
  const auto fail = [] { return std::unexpected(ParseError::InvalidIpv6Address); };
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  // Index of the piece right after "::", or -1 while none has been seen.
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Gives -1 past the end, so the look-ahead below needs no bounds checks of its own.
  const auto at = [&](std::size_t i) -> int {
    return i < n ? static_cast<unsigned char>(input[i]) : -1;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail();
    p += 2;
    // Counts one piece for the "::" itself, which therefore stands for at least one zero piece.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return fail();
    // The colon that ends a piece is consumed further down, so one found here is the second of a
    // "::". Only one "::" is allowed, as two would leave the lengths of the gaps open.
    if (at(p) == ':') {
      if (compress != -1) return fail();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // Takes at most four digits; a fifth is left in place and fails the separator check below.
    while (length < 4 && at(p) != -1 && hex_value(static_cast<unsigned char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail();
      // The digits were read as hexadecimal but belong to a dotted IPv4 tail, so go back and read
      // them again as decimal.
      p -= static_cast<std::size_t>(length);
      // The tail fills two pieces, so it can start at piece 6 at the latest.
      if (piece > 6) return fail();
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail();
          }
        }
        if (!is_digit(at(p))) return fail();
        while (is_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A digit after a leading zero, as in "01", is refused, which leaves no question of
            // octal.
            return fail();
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return fail();
          ++p;
        }
        // Two decimal numbers share a piece: 192 and 168 give 0xC0 * 0x100 + 0xA8 = 0xC0A8. That
        // is why the piece advances after the second and fourth numbers.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail();
      // The loop above ran to the end of the input, so a dotted tail can only come last.
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end, as in "1:", is an error; in "1::" the second colon is still
      // there for the next round.
      if (at(p) == -1) return fail();
    } else if (at(p) != -1) {
      return fail();
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Moves the pieces read after "::" to the end, last one first, and leaves zeros in the gap.
    // For "1::2", compress is 2 and piece is 3, so one swap takes the 2 from index 2 to index 7.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail();
  }

  // The first longest run of two or more zero pieces is compressed.
  int best_start = -1;
  // Starting at 1 with a strict comparison rules out a lone zero piece and keeps the earlier of
  // two equal runs.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out = "[";
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // After an earlier piece one colon has been written already, so a single one completes "::";
      // at the start both are needed.
      out += i == 0 ? "::" : ":";
      // One less than the run, because the loop adds one itself.
      i += best_length - 1;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (v >> shift) & 0xF;
      // Leading zeros are skipped, but the last digit is always written: 0x00a0 gives "a0" and 0
      // gives "0".
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- Domains -------------------------------------------------------------------------------

struct IdnaUpdate {
  char32_t code_point;
  const char* replacement;  // UTF-8; empty for an ignored code point
};

// Must be sorted by code point, as apply_idna_updates finds its entries by binary search.
constexpr IdnaUpdate kIdnaUpdates[] = {
#include "idna_updates.inc"
};

// Decodes the code point at s[i] of valid UTF-8 and advances i past it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // Trusts the lead byte for the length, so idna_to_ascii has to check the UTF-8 before this runs.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < length; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
  }
  i += static_cast<std::size_t>(length);
  return cp;
}

// Applies the mapping changes of a Unicode version newer than the installed ICU's; mapping is per
// code point, so doing these first and the rest in ICU is the newer table's result. Returns false
// (and leaves out alone) when nothing changes.
bool apply_idna_updates(std::string_view domain, std::string& out) {
  bool changed = false;
  for (std::size_t i = 0; i < domain.size();) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(domain, i);
    const IdnaUpdate* update = nullptr;
    if (cp >= 0x80) {
      const auto* it = std::lower_bound(
          std::begin(kIdnaUpdates), std::end(kIdnaUpdates), cp,
          [](const IdnaUpdate& u, char32_t value) { return u.code_point < value; });
      if (it != std::end(kIdnaUpdates) && it->code_point == cp) update = it;
    }
    if (update != nullptr && !changed) {
      // At the first change the untouched text before it is copied; from then on each code point
      // is appended, either replaced or as it was.
      out.assign(domain.substr(0, start));
      changed = true;
    }
    if (update != nullptr) {
      out += update->replacement;
    } else if (changed) {
      out.append(domain.substr(start, i - start));
    }
  }
  return changed;
}

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS 46 as the URL Standard configures it; the object is immutable and shared by all threads.
const UIDNA* uts46() {
  // Initialized once, even when several threads arrive together. If ICU can't open the object,
  // null is kept for the life of the process and idna_to_ascii fails each time.
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
  }();
  return instance.get();
}

// Errors the URL Standard does not ask for: no hyphen checks and no DNS length checks.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::expected<std::string, ParseError> idna_to_ascii(std::string_view domain) {
  const auto fail = [] { return std::unexpected(ParseError::InvalidInternationalDomainName); };
  if (!is_valid_utf8(domain)) return fail();  // would decode to U+FFFD, which UTS 46 refuses
  std::string updated;
  // The view now points into `updated`, which is why that string is declared outside the
  // condition.
  if (apply_idna_updates(domain, updated)) domain = updated;
  const UIDNA* idna = uts46();
  // ICU takes lengths as int32_t, so the size is limited before the casts below.
  if (idna == nullptr || domain.size() > INT32_MAX / 4) return fail();
  std::string out(domain.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU reports the length it needs, so the second attempt gets a buffer of exactly
    // that size. No room for a terminator is then left, which is only a warning and not a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && length > 0) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // IDNA problems are reported in info.errors and not in the status, so both have to be checked.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0 || length < 0) return fail();
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return fail();
}

std::expected<std::string, ParseError> domain_to_ascii_impl(std::string_view domain) {
  bool ascii = true;
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string result;
  if (ascii) {
    // UTS 46 leaves an ASCII domain as it is, lower-cased.
    result.assign(domain);
    // Changes only A to Z, whatever the locale.
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
  } else {
    auto converted = idna_to_ascii(domain);
    if (!converted) return converted;
    result = std::move(*converted);
  }
  // Can also happen to input that was not empty, when mapping drops everything, as with a lone
  // soft hyphen.
  if (result.empty()) return std::unexpected(ParseError::EmptyHost);
  for (char c : result) {
    // Checks the converted text, since mapping can turn other characters into forbidden ones: a
    // fullwidth slash (U+FF0F) becomes "/".
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) {
      return std::unexpected(ParseError::InvalidDomainCharacter);
    }
  }
  return result;
}

}  // namespace

std::expected<std::string, ParseError> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') {
      return std::unexpected(ParseError::InvalidIpv6Address);
    }
    // The brackets are taken off here, and parse_ipv6 puts them back around its result.
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) {
    for (char c : input) {
      // Uses the smaller set, so "%" and existing escapes are accepted. An opaque host is neither
      // decoded nor lower-cased, and "1.2.3" is not read as an address.
      if (is_forbidden_host_byte(static_cast<unsigned char>(c))) {
        return std::unexpected(ParseError::InvalidDomainCharacter);
      }
    }
    std::string out;
    append_encoded(out, input, kC0ControlSet);
    return out;
  }
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    // `domain` views `decoded`, which must therefore live as long as the conversion below.
    domain = decoded;
  }
  auto ascii = domain_to_ascii_impl(domain);
  if (!ascii) return ascii;
  // Runs on the converted text, so digits that mapping made ASCII count too. Once the last label
  // is numeric, a failure to parse is the final result; there is no falling back to a domain.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace vask::url::detail

namespace vask::url {

// Only the domain step: escapes are not decoded, so "%" is refused, and a numeric name such as
// "1.2.3" comes back unchanged.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
  return detail::domain_to_ascii_impl(domain);
}

}  // namespace vask::url
