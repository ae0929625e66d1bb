// SPDX-License-Identifier: MIT
// The URL Standard's basic URL parser (without state override) and URL serialiser.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/url/host.h"
#include "shell/url/percent.h"
#include "shell/url/url.h"

namespace vask::url {
namespace {

using detail::append_encoded;

// Turns a string, with an optional base URL, into a Url in two passes. Parser::run trims and
// cleans the input, then walks it with a state machine that fills a Record; Parser::serialise
// writes that Record into one string and notes the offset where each component begins or ends.
// States hand a byte on by stepping the index back, so the next state reads it again, and the end
// of input is passed through the states as kEof. The first error ends the parse. The result owns
// its text and keeps no view of the input or the base.
constexpr int kEof = -1;
// Bounds both the raw input and the serialised result, so that offsets into the result fit the
// 32-bit fields of Url.
constexpr std::uint64_t kMaxLength = std::uint64_t{1} << 32;

enum class State : std::uint8_t {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Takes an int so that kEof can be passed directly: -1 lies in none of the ranges. Plain chars
// must be cast to unsigned char first, as the drive letter helpers do.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// The default port of a special scheme; -1 for "file" and for schemes that are not special.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  // Port digits never produce -1, so for these schemes the comparison in the Port state fails and
  // a given port is kept.
  return -1;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// Accepts both "C:" and "C|". The Path state rewrites the second form to the first when it opens a
// file path, which is why base paths are tested with the stricter check below.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// The letter must stand alone as a segment: "C:/x" and "C|" match, but "C:x" does not, because its
// third byte does not end a segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// The percent-encoded dot counts too. The path encode set leaves '%' alone, so "%2e" reaches this
// test unchanged in the segment buffer.
bool is_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E'));
}

// The size picks the possible spellings: 2 for "..", 4 for one plain and one encoded dot such as
// ".%2E", and 6 for two encoded dots.
bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && is_dot(s.substr(1))) || (is_dot(s.substr(0, 3)) && s[3] == '.');
    case 6:
      return is_dot(s.substr(0, 3)) && is_dot(s.substr(3));
    default:
      return false;
  }
}

using ByteSet = std::array<bool, 256>;

constexpr ByteSet byte_set(std::string_view bytes) {
  ByteSet set{};
  for (char c : bytes) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// Stop sets let a state jump over a run of ordinary bytes. They must hold the bytes that the state
// treats specially, or the jump would carry it past a delimiter. The sets for special schemes add
// the backslash, which acts as a slash there.
constexpr ByteSet kTabOrNewline = byte_set("\t\n\r");
constexpr ByteSet kSpecialPathStop = byte_set("/\\?#");
constexpr ByteSet kPathStop = byte_set("/?#");
constexpr ByteSet kOpaquePathStop = byte_set(" ?#");
constexpr ByteSet kQueryStop = byte_set("#");
constexpr ByteSet kSpecialAuthorityStop = byte_set("@/\\?#");
constexpr ByteSet kAuthorityStop = byte_set("@/?#");
constexpr ByteSet kSpecialHostStop = byte_set(":[]/\\?#");
constexpr ByteSet kHostStop = byte_set(":[]/?#");

// Index of the first byte at or after from that is in set, or s.size().
std::size_t find_in(std::string_view s, std::size_t from, const ByteSet& set) {
  while (from < s.size() && !set[static_cast<unsigned char>(s[from])]) ++from;
  // A result of s.size() means no stop was found; the states then land on the end of input and
  // handle kEof.
  return from;
}

// Base accessors return views, so the record takes its own string. An absent query stays distinct
// from an empty one.
std::optional<std::string> copy(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// A URL while it is parsed. A list path is kept serialised: each segment is preceded by '/'.
struct Record {
  std::string scheme;
  std::string username;
  std::string password;
  std::string host;
  bool has_host = false;
  std::optional<std::uint16_t> port;
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  bool special = false;
  int default_port = -1;

  // Keeps scheme, special and default_port in step; the states rely on the last two, so the scheme
  // should not be assigned alone. The call is qualified because the member default_port hides the
  // function.
  void set_scheme(std::string_view name) {
    scheme.assign(name);
    special = is_special_scheme(scheme);
    default_port = url::default_port(scheme);
  }

  void copy_authority(const Url& base) {
    username.assign(base.username());
    password.assign(base.password());
    has_host = base.has_host();
    host.assign(base.host());
    port = base.port();
  }

  // Drops the last segment with its slash: "/a/b" becomes "/a", and "/a" becomes empty. A lone
  // drive such as "/C:" in a file URL is kept, so ".." cannot climb above it. It needs a list
  // path, since rfind must find a slash.
  void shorten_path() {
    if (path.empty()) return;
    const std::size_t last = path.rfind('/');
    if (last == 0 && scheme == "file" && is_normalized_windows_drive_letter(path.substr(1))) return;
    path.resize(last);
  }

  void push_segment(std::string_view segment) {
    path += '/';
    path += segment;
  }
};

// The first segment of a list path, or nullopt for an empty path.
std::optional<std::string_view> first_segment(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  // For "/C:/x" the next slash is at 3, so the segment is the 2 bytes from index 1, "C:".
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

}  // namespace

class Parser {
 public:
  static std::expected<Url, ParseError> run(std::string_view input, const Url* base);

 private:
  static std::expected<Url, ParseError> serialise(const Record& record);
};

std::expected<Url, ParseError> Parser::run(std::string_view raw, const Url* base) {
  // Checked before any byte is read.
  if (raw.size() >= kMaxLength) return std::unexpected(ParseError::Overflow);

  std::size_t begin = 0;
  std::size_t end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  // Leading and trailing spaces and control bytes are gone from here on; tabs and newlines inside
  // the text are dropped next. The copy is made only when there is one to remove.
  raw = raw.substr(begin, end - begin);
  // Backs the view in when bytes are removed, so it has to live as long as the loop below.
  std::string cleaned;
  std::string_view in = raw;
  if (find_in(raw, 0, kTabOrNewline) != raw.size()) {
    cleaned.reserve(raw.size());
    for (char c : raw) {
      if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    in = cleaned;
  }

  Record url;
  State state = State::SchemeStart;
  // Holds the scheme while it is read and later the current path segment. The Scheme state clears
  // it on leaving, or its letters would turn up in the first segment.
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // Start of the raw text that the authority, host, port and file host states collect.
  std::ptrdiff_t span = 0;
  std::uint32_t port_value = 0;
  // Signed, like p, because p drops to -1 when a state starts again from the first byte or hands
  // back byte 0.
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(in.size());
  const auto byte_at = [&](std::ptrdiff_t i) {
    return i < n ? static_cast<int>(static_cast<unsigned char>(in[static_cast<std::size_t>(i)]))
                 : kEof;
  };
  const auto rest = [&](std::ptrdiff_t from) { return in.substr(static_cast<std::size_t>(from)); };
  const auto text = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
    return in.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  // Index of the first byte at or after from that ends a path segment, a query, ...
  const auto find_stop = [&](std::ptrdiff_t from, const ByteSet& stops) {
    return static_cast<std::ptrdiff_t>(find_in(in, static_cast<std::size_t>(from), stops));
  };

  // A state that does --p has the same byte read again by the next state. At the end of input this
  // leaves p at n - 1, so the loop goes round once more and the new state sees kEof too; a state
  // that leaves p at n ends the loop.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = byte_at(p);
    // Worked out before the switch from the scheme known so far. A state that sets the scheme
    // itself cannot rely on it for the current byte.
    const bool special_slash = c == '/' || (url.special && c == '\\');
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer += to_lower(c);
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += to_lower(c);
        } else if (c == ':') {
          url.set_scheme(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (url.special && base != nullptr && base->scheme() == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.special) {
            // With no base of the same scheme, "http:x" and "http:/x" are both read as if they had
            // two slashes.
            state = State::SpecialAuthoritySlashes;
          } else if (byte_at(p + 1) == '/') {
            state = State::PathOrAuthority;
            // Skips the first slash, so that PathOrAuthority looks at the byte after "scheme:/".
            ++p;
          } else {
            url.opaque_path = true;
            state = State::OpaquePath;
          }
        } else {
          // Not a scheme after all: start over from the first byte.
          buffer.clear();
          state = State::NoScheme;
          // The loop's ++p brings this back to 0. A reference such as "a/b" gets here at the
          // slash, and so does "abc" at the end of input.
          p = -1;
        }
        break;

      case State::NoScheme:
        // An opaque path has no segments to resolve against, so such a base accepts only a
        // reference that begins with '#'. Empty input fails here as well.
        if (base == nullptr || (base->has_opaque_path() && c != '#')) {
          return std::unexpected(ParseError::RelativeUrlWithoutBase);
        } else if (base->has_opaque_path()) {
          url.set_scheme(base->scheme());
          url.path.assign(base->pathname());
          url.opaque_path = true;
          url.query = copy(base->query());
          url.fragment.emplace();
          state = State::Fragment;
        } else if (base->scheme() != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && byte_at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          // Steps over the second slash. With fewer than two slashes, as in "http:x" on an http
          // base, the text is resolved as a relative reference instead.
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
          span = p + 1;
        } else {
          state = State::Path;
          // The slash already consumed is not lost: push_segment writes one before the segment, so
          // "foo:/bar" gets the path "/bar".
          --p;
        }
        break;

      case State::Relative:
        url.set_scheme(base->scheme());
        // Tests the backslash afresh, because special_slash was computed before the line above set
        // the scheme.
        if (c == '/' || (url.special && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          url.copy_authority(*base);
          url.path.assign(base->pathname());
          // The base query survives only for an empty reference or one that starts with '#'. The
          // '?' branch replaces it and the path branch drops it.
          url.query = copy(base->query());
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            // Removes the base's last segment before the reference is read: "c" against "/a/b"
            // leaves "/a" and then gives "/a/c".
            url.shorten_path();
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (url.special && special_slash) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
          span = p + 1;
        } else {
          // A single slash keeps the base's authority but not its path, which stays empty for the
          // Path state to fill.
          url.copy_authority(*base);
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && byte_at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
          span = p + 1;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // An earlier '@' turns out to belong to the credentials and is put back encoded: "a@b@h"
          // yields the username "a%40b" and the host "h".
          if (at_sign_seen) (password_token_seen ? url.password : url.username) += "%40";
          at_sign_seen = true;
          for (char ch : text(span, p)) {
            // Only the first ':' separates username from password; later ones are encoded into the
            // password. The flag lasts across '@' signs, so text after a second '@' still goes to
            // the right part.
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username,
                           static_cast<unsigned char>(ch), detail::kUserinfoSet);
          }
          // The text after this '@' may be the host or more credentials; which one is known only
          // at the next '@' or at the end of the authority.
          span = p + 1;
        } else if (c == kEof || special_slash || c == '?' || c == '#') {
          if (at_sign_seen && span == p) return std::unexpected(ParseError::EmptyHost);
          // Read the collected text again, as the host.
          p = span - 1;
          state = State::Host;
        } else {
          // Jumps to just before the next stop byte. The skipped text is not lost, since span
          // still marks its start.
          p = find_stop(p + 1, url.special ? kSpecialAuthorityStop : kAuthorityStop) - 1;
        }
        break;

      case State::Host:
        // Inside brackets a colon belongs to an IPv6 address. In "[::1]:80" only the colon after
        // ']' ends the host.
        if (c == ':' && !inside_brackets) {
          if (span == p) return std::unexpected(ParseError::EmptyHost);
          auto host = detail::parse_host(text(span, p), !url.special);
          if (!host) return std::unexpected(host.error());
          url.host = std::move(*host);
          url.has_host = true;
          state = State::Port;
          port_value = 0;
          span = p + 1;
        } else if (c == kEof || special_slash || c == '?' || c == '#') {
          if (url.special && span == p) return std::unexpected(ParseError::EmptyHost);
          auto host = detail::parse_host(text(span, p), !url.special);
          if (!host) return std::unexpected(host.error());
          url.host = std::move(*host);
          url.has_host = true;
          state = State::PathStart;
          --p;
        } else if (c == '[') {
          inside_brackets = true;
        } else if (c == ']') {
          inside_brackets = false;
        } else {
          p = find_stop(p + 1, url.special ? kSpecialHostStop : kHostStop) - 1;
        }
        break;

      case State::Port:
        if (is_digit(c)) {
          // Saturates: anything above 65535 fails alike.
          port_value = port_value * 10 + static_cast<std::uint32_t>(c - '0');
          // Keeps the next product at no more than 655369, so a long run of digits cannot wrap the
          // 32-bit value back into the valid range.
          if (port_value > 65536) port_value = 65536;
        } else if (c == kEof || special_slash || c == '?' || c == '#') {
          if (span != p) {
            if (port_value > 65535) return std::unexpected(ParseError::InvalidPort);
            if (static_cast<int>(port_value) == url.default_port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port_value);
            }
          }
          state = State::PathStart;
          --p;
        } else {
          return std::unexpected(ParseError::InvalidPort);
        }
        break;

      case State::File:
        url.set_scheme("file");
        url.has_host = true;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base != nullptr && base->scheme() == "file") {
          url.has_host = base->has_host();
          url.host.assign(base->host());
          url.path.assign(base->pathname());
          url.query = copy(base->query());
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            // A reference with its own drive letter replaces the whole base path; otherwise it is
            // resolved in the base's last directory.
            if (!starts_with_windows_drive_letter(rest(p))) {
              url.shorten_path();
            } else {
              url.path.clear();
            }
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
          span = p + 1;
        } else {
          if (base != nullptr && base->scheme() == "file") {
            url.has_host = base->has_host();
            url.host.assign(base->host());
            const auto first = first_segment(base->pathname());
            if (!starts_with_windows_drive_letter(rest(p)) && first &&
                is_normalized_windows_drive_letter(*first)) {
              url.push_segment(*first);
            }
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          const std::string_view collected = text(span, p);
          // The terminator is handed to whichever state follows, since both Path and PathStart
          // need to see it.
          --p;
          if (is_windows_drive_letter(collected)) {
            // Not a host but the first path segment; the path state goes on with it.
            buffer.assign(collected);
            state = State::Path;
          } else if (collected.empty()) {
            url.has_host = true;
            url.host.clear();
            state = State::PathStart;
          } else {
            auto host = detail::parse_host(collected, false);
            if (!host) return std::unexpected(host.error());
            if (*host == "localhost") host->clear();
            url.host = std::move(*host);
            url.has_host = true;
            state = State::PathStart;
          }
        }
        break;

      case State::PathStart:
        if (url.special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path:
        if (c == kEof || special_slash || c == '?' || c == '#') {
          if (is_double_dot(buffer)) {
            url.shorten_path();
            // When no slash follows, an empty segment keeps the trailing slash: "/a/b/.." becomes
            // "/a/", whereas "/a/b/../c" goes on from "/a" to "/a/c".
            if (!special_slash) url.push_segment("");
          } else if (is_dot(buffer)) {
            if (!special_slash) url.push_segment("");
          } else {
            // Only the first segment of a file path can be a drive, so "C|" becomes "C:" there and
            // stays as written further down.
            if (url.path.empty() && url.scheme == "file" && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url.push_segment(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          }
        } else {
          // The whole run up to the next segment end at once.
          const std::ptrdiff_t stop = find_stop(p, url.special ? kSpecialPathStop : kPathStop);
          // '%' is not in the set, so sequences that are already encoded are not encoded twice.
          append_encoded(buffer, text(p, stop), detail::kPathSet);
          p = stop - 1;
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c == ' ') {
          // A space just before the query or fragment is kept visible.
          const int next = byte_at(p + 1);
          url.path += next == '?' || next == '#' ? "%20" : " ";
        } else if (c != kEof) {
          const std::ptrdiff_t stop = find_stop(p, kOpaquePathStop);
          append_encoded(url.path, text(p, stop), detail::kC0ControlSet);
          p = stop - 1;
        }
        break;

      case State::Query:
        if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          const std::ptrdiff_t stop = find_stop(p, kQueryStop);
          // query holds a value here because the transitions into this state emplace it first; the
          // same holds for fragment in the Fragment state. Special schemes also encode the
          // apostrophe.
          append_encoded(*url.query, text(p, stop),
                         url.special ? detail::kSpecialQuerySet : detail::kQuerySet);
          p = stop - 1;
        }
        break;

      case State::Fragment:
        if (c != kEof) {
          append_encoded(*url.fragment, rest(p), detail::kFragmentSet);
          // The rest of the input is taken in one go, and the next round sees kEof and ends the
          // loop.
          p = n - 1;
        }
        break;
    }
    if (p >= n) break;
  }
  return serialise(url);
}

std::expected<Url, ParseError> Parser::serialise(const Record& r) {
  const bool has_credentials = !r.username.empty() || !r.password.empty();
  const bool dot_prefix =
      !r.has_host && !r.opaque_path && r.path.size() > 1 && r.path[0] == '/' && r.path[1] == '/';
  // An upper bound, not the exact length: it allows for both credential separators and for a port
  // of up to five digits with its colon. Checking it first keeps the casts in here() from
  // truncating.
  std::uint64_t size = r.scheme.size() + 1 + r.path.size();
  if (r.has_host) size += 2 + r.username.size() + r.password.size() + 2 + r.host.size() + 6;
  if (dot_prefix) size += 2;
  if (r.query) size += 1 + r.query->size();
  if (r.fragment) size += 1 + r.fragment->size();
  if (size >= kMaxLength - 1) return std::unexpected(ParseError::Overflow);

  Url url;
  std::string& href = url.href_;
  href.reserve(static_cast<std::size_t>(size));
  const auto here = [&href] { return static_cast<std::uint32_t>(href.size()); };
  href += r.scheme;
  url.scheme_end_ = here();
  href += ':';
  if (r.has_host) {
    href += "//";
    if (has_credentials) {
      href += r.username;
      url.username_end_ = here();
      if (!r.password.empty()) {
        href += ':';
        href += r.password;
      }
      href += '@';
    } else {
      // Equal to host_start_ when there are no credentials, which is how Url::password() knows
      // there is none.
      url.username_end_ = here();
    }
    url.host_start_ = here();
    href += r.host;
    url.host_end_ = here();
    if (r.port) {
      href += ':';
      href += std::to_string(*r.port);
    }
  } else {
    url.username_end_ = url.host_start_ = url.host_end_ = here();
    // Keeps a path that starts with an empty segment from reading as a host.
    if (dot_prefix) href += "/.";
  }
  // Taken after the "/." prefix, so pathname() does not include it and a URL resolved against this
  // one starts from the real path.
  url.pathname_start_ = here();
  href += r.path;
  if (r.query) {
    url.query_start_ = here();
    href += '?';
    href += *r.query;
  }
  if (r.fragment) {
    url.fragment_start_ = here();
    href += '#';
    href += *r.fragment;
  }
  url.port_ = r.port;
  url.has_host_ = r.has_host;
  url.opaque_path_ = r.opaque_path;
  return url;
}

std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  return Parser::run(input, base);
}

}  // namespace vask::url
