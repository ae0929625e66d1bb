// SPDX-License-Identifier: MIT
#include "shell/bridge/request_parse.h"

#include <charconv>
#include <optional>
#include <utility>

#include "shell/bridge/json_limits.h"
#include "shell/core/http_text.h"
#include "shell/url/text.h"

namespace vask::bridge {

namespace {

using nlohmann::json;

// Reads a page's call in two forms and turns both into an InvokeRequest: a scheme request, with
// the command in its path and the rest in headers, and a JSON text from the message channel. The
// scheme path runs in steps, parse_scheme_request_head, parse_body and complete_scheme_request, so
// the head can be judged before the body is read. The channel path takes the fields out of one
// parsed object. Each check returns at once, so the first failing one decides the error text. For
// a refused channel message, read_reply_address goes over the same text again with
// ReplyAddressReader.
std::string prefixed(std::string_view text) {
  std::string out(kBridgePrefix);
  out += ' ';
  out += text;
  return out;
}

std::string missing(std::string_view header) {
  return "missing " + std::string(header) + " header";
}

// What a bridge header value may hold to be read as text: visible ASCII, space and tab. Stricter
// than HTTP (core::is_http_header_value), which also lets the bytes 0x80-0xFF through.
bool is_visible_ascii(std::string_view value) {
  // An empty value passes; a caller that needs content has to test for it, as parse_u32 does for
  // the callback headers.
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Cuts the longest run of token characters off the front of s and returns it, leaving s at the
// first other character. An empty result means no token starts here and s is unchanged;
// media_type_essence relies on that to notice a missing part.
std::string_view take_token(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && core::is_http_token_char(s[n])) ++n;
  auto token = s.substr(0, n);
  s.remove_prefix(n);
  return token;
}

// The lower-cased "type/subtype" of a media type, or nullopt when the text is not one.
std::optional<std::string> media_type_essence(std::string_view value) {
  std::string_view s = trim_ows(value);
  const auto type = take_token(s);
  if (type.empty() || s.empty() || s.front() != '/') return std::nullopt;
  s.remove_prefix(1);
  const auto subtype = take_token(s);
  if (subtype.empty()) return std::nullopt;
  const std::string essence = core::ascii_lower(type) + "/" + core::ascii_lower(subtype);
  // Each pass checks one parameter for form and drops it. For "Application/JSON; charset=utf-8"
  // the essence is already "application/json"; the pass removes ";", the space, "charset", "=" and
  // "utf-8", and the next finds nothing left and returns.
  while (true) {
    s = trim_ows(s);
    if (s.empty()) return essence;
    if (s.front() != ';') return std::nullopt;
    s.remove_prefix(1);
    s = trim_ows(s);
    // A semicolon with nothing after it is accepted, as in "text/html;".
    if (s.empty()) return essence;
    // The order of the tests matters: take_token moves s past the name first, so the later tests
    // look at what follows it.
    if (take_token(s).empty() || s.empty() || s.front() != '=') return std::nullopt;
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '"') {
      std::size_t i = 1;
      for (; i < s.size() && s[i] != '"'; ++i) {
        // A backslash skips the character after it, so an escaped quote does not end the string.
        // When the text stops right after a backslash, i runs past the size, which is why the test
        // below is >= and not ==.
        if (s[i] == '\\') ++i;
      }
      if (i >= s.size()) return std::nullopt;
      s.remove_prefix(i + 1);
    } else if (take_token(s).empty()) {
      return std::nullopt;
    }
  }
}

// Accepts decimal digits only, over the whole text. from_chars takes no sign or leading space for
// an unsigned type, "12a" fails because ptr stops before the end, and "4294967296" fails as out of
// range.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Looks the header up by name, while role is the word the error texts use for it. Absent,
// unreadable and non-numeric values each get their own text.
std::expected<std::uint32_t, std::string> callback_header(const core::HttpHeaders& headers,
                                                          std::string_view name,
                                                          std::string_view role) {
  auto value = core::find_header(headers, name);
  if (!value) return std::unexpected(missing(name));
  if (!is_visible_ascii(*value)) {
    return std::unexpected(prefixed(std::string(role) + " header value must be a string"));
  }
  auto number = parse_u32(*value);
  if (!number) {
    return std::unexpected(prefixed(std::string(role) + " header value must be a numeric string"));
  }
  return *number;
}

// Picks the reply address from the top level of a message as the reader passes it, up to the
// point where the message stops being readable.
class ReplyAddressReader {
 public:
  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(json::number_integer_t) { return scalar(); }
  // Only plain non-negative integers arrive here: -1 goes to number_integer and 1.0 to
  // number_float, and neither is taken as an id. A value above 32 bits is passed over, not cut
  // down. When a field is repeated, the last usable value stays.
  bool number_unsigned(json::number_unsigned_t value) {
    if (depth_ == 1 && value <= 0xFFFFFFFFu) {
      if (key_ == "callback") callback_ = static_cast<std::uint32_t>(value);
      if (key_ == "error") error_ = static_cast<std::uint32_t>(value);
    }
    return scalar();
  }
  bool number_float(json::number_float_t, const std::string&) { return scalar(); }
  bool string(std::string& value) {
    if (depth_ == 1) {
      if (key_ == kInvokeKeyField) key_value_ = std::move(value);
      if (key_ == kDocumentField) document_ = std::move(value);
    }
    return scalar();
  }
  bool binary(json::binary_t&) { return scalar(); }
  bool start_object(std::size_t) { return open(); }
  // Names inside nested values are ignored, so in {"payload":{"callback":9},"callback":3} the 9 is
  // read at depth 2 and only the 3 is kept.
  bool key(std::string& name) {
    if (depth_ == 1) key_ = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  // Returning false ends the parse, but the fields gathered so far stay in the reader for
  // address().
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  // The key and both callback ids must have been seen; the document alone may be absent and then
  // becomes an empty string.
  std::optional<ReplyAddress> address() const {
    if (!key_value_ || !callback_ || !error_) return std::nullopt;
    return ReplyAddress{*key_value_, *callback_, *error_, document_.value_or("")};
  }

 private:
  // Ends a plain value. The key is used up by it, and a text that is just one value, such as 5,
  // stops the parse because no container was ever opened.
  bool scalar() {
    if (depth_ == 1) key_.clear();
    return depth_ > 0 || top_object_;
  }
  // Going deeper than kMaxJsonDepth returns false and stops the parse, with whatever was read
  // before that point kept.
  bool open() {
    if (depth_ == 0) top_object_ = true;
    if (depth_ == 1) key_.clear();
    // Deeper levels say nothing about the address.
    return ++depth_ <= kMaxJsonDepth;
  }
  // depth_ is unsigned but cannot wrap here, since the parser reports an end only for a container
  // it has reported as started.
  bool close() {
    --depth_;
    return true;
  }

  // Number of containers open at the moment; at 1 the values are those of the top level.
  std::size_t depth_ = 0;
  bool top_object_ = false;
  // The top-level field whose value comes next, empty once that value has begun or been read.
  std::string key_;
  // Optionals tell a field that was never seen from one that holds an empty string or 0.
  std::optional<std::string> key_value_;
  std::optional<std::uint32_t> callback_;
  std::optional<std::uint32_t> error_;
  std::optional<std::string> document_;
};

std::string field_error(std::string_view field, std::string_view expected) {
  return "invalid message: field `" + std::string(field) + "` " + std::string(expected);
}

std::expected<std::uint32_t, std::string> id_field(const json& message, std::string_view field) {
  auto it = message.find(field);
  if (it == message.end()) return std::unexpected(field_error(field, "is missing"));
  // The value is compared as 64 bits before it is narrowed, so 4294967296 is refused instead of
  // becoming 0.
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 0xFFFFFFFFu) {
    return std::unexpected(field_error(field, "must be an unsigned 32-bit integer"));
  }
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

std::expected<std::string, std::string> string_field(const json& message, std::string_view field) {
  auto it = message.find(field);
  if (it == message.end()) return std::unexpected(field_error(field, "is missing"));
  if (!it->is_string()) return std::unexpected(field_error(field, "must be a string"));
  return it->get<std::string>();
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  // Escapes stand for single bytes, so they have to be decoded before the text is read as UTF-8:
  // "%C3%A9" is one character only once both bytes are there.
  return url::utf8_lossy(url::percent_decode(text));
}

// Checks the parts in a fixed order: address, invoke key, presence of Origin, form of the content
// type, Origin value, callback ids, and last whether the content type is one that can be handled.
// The body is not touched.
std::expected<SchemeRequestHead, std::string> parse_scheme_request_head(
    const core::HttpRequest& request) {
  SchemeRequestHead head;
  auto request_url = url::parse(request.url);
  if (!request_url) return std::unexpected(std::string(url::message(request_url.error())));
  std::string_view path = request_url->pathname();
  // Only the one leading slash goes, and before decoding, so "/plugin%3Aa%7Cb" gives the command
  // "plugin:a|b". path points into request_url, which must stay alive until the decode is done.
  if (path.starts_with('/')) path.remove_prefix(1);
  head.cmd = percent_decode_lossy(path);

  const auto& headers = request.headers;
  auto key = core::find_header(headers, kInvokeKeyHeader);
  if (!key) return std::unexpected(missing(kInvokeKeyHeader));
  if (!is_visible_ascii(*key)) {
    return std::unexpected(prefixed("invoke key header value must be a string"));
  }
  head.invoke_key = std::string(*key);

  auto origin = core::find_header(headers, "Origin");
  if (!origin) return std::unexpected(std::string("missing Origin header"));

  // Stays empty only when the header is absent; a header that is there but malformed is refused
  // instead.
  std::optional<std::string> content_type;
  if (auto value = core::find_header(headers, "Content-Type")) {
    auto essence = media_type_essence(*value);
    if (!essence) return std::unexpected(std::string("unknown content type"));
    content_type = std::move(*essence);
  }

  if (!is_visible_ascii(*origin)) {
    return std::unexpected(std::string("Origin header value must be a string"));
  }
  auto origin_url = url::parse(*origin);
  if (!origin_url) return std::unexpected(std::string("Origin header is not a valid URL"));
  // The request's own address gives only the command; the url of the call is the page's, taken
  // from Origin.
  head.url = std::move(*origin_url);

  auto callback = callback_header(headers, kCallbackHeader, "callback");
  if (!callback) return std::unexpected(std::move(callback.error()));
  head.callback = *callback;
  auto error = callback_header(headers, kErrorHeader, "error");
  if (!error) return std::unexpected(std::move(error.error()));
  head.error = *error;

  // A request without a content type counts as raw bytes. The comparison works on the lower-cased
  // essence, so case and parameters make no difference.
  if (!content_type || *content_type == "application/octet-stream") {
    head.body_kind = SchemeRequestHead::BodyKind::Bytes;
  } else if (*content_type == "application/json") {
    head.body_kind = SchemeRequestHead::BodyKind::Json;
  } else {
    // The error shows the header as it was sent, with its case and parameters, not the essence.
    // The look-up finds a value because content_type is set only when the header exists.
    const auto shown = trim_ows(*core::find_header(headers, "Content-Type"));
    return std::unexpected("content type " + std::string(shown) + " is not implemented");
  }
  head.headers = headers;
  return head;
}

std::expected<InvokeBody, std::string> parse_body(SchemeRequestHead::BodyKind kind,
                                                  core::Bytes bytes) {
  if (kind == SchemeRequestHead::BodyKind::Bytes) return InvokeBody{std::move(bytes)};
  if (bytes.empty()) return InvokeBody{json::object()};
  auto value = parse_bounded_json(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!value) return std::unexpected(std::move(value.error()));
  return InvokeBody{std::move(*value)};
}

// Takes both parts by value and moves them on. The last two fields get fixed values because only a
// channel message carries them.
InvokeRequest complete_scheme_request(SchemeRequestHead head, InvokeBody body) {
  return InvokeRequest{.cmd = std::move(head.cmd),
                       .callback = head.callback,
                       .error = head.error,
                       .url = std::move(head.url),
                       .body = std::move(body),
                       .headers = std::move(head.headers),
                       .invoke_key = std::move(head.invoke_key),
                       .custom_protocol_ipc_blocked = false,
                       .document = {}};
}

std::expected<InvokeRequest, std::string> parse_channel_message(std::string_view frame_url,
                                                                std::string_view text) {
  auto message = parse_bounded_json(text);
  if (!message) return std::unexpected(std::move(message.error()));
  if (!message->is_object()) {
    return std::unexpected(std::string("invalid message: expected a JSON object"));
  }
  InvokeRequest request;
  auto cmd = string_field(*message, "cmd");
  if (!cmd) return std::unexpected(std::move(cmd.error()));
  request.cmd = std::move(*cmd);
  auto callback = id_field(*message, "callback");
  if (!callback) return std::unexpected(std::move(callback.error()));
  request.callback = *callback;
  auto error = id_field(*message, "error");
  if (!error) return std::unexpected(std::move(error.error()));
  request.error = *error;
  auto payload = message->find("payload");
  if (payload == message->end()) return std::unexpected(field_error("payload", "is missing"));
  request.body = std::move(*payload);

  if (auto options = message->find("options"); options != message->end() && !options->is_null()) {
    if (!options->is_object()) return std::unexpected(field_error("options", "must be an object"));
    if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
      if (!headers->is_object()) {
        return std::unexpected(field_error("options.headers", "must be an object"));
      }
      for (const auto& [name, value] : headers->items()) {
        if (!value.is_string()) {
          return std::unexpected(field_error("options.headers", "must map names to strings"));
        }
        request.headers.push_back({name, value.get<std::string>()});
      }
    }
    if (auto blocked = options->find("customProtocolIpcBlocked");
        blocked != options->end() && !blocked->is_null()) {
      if (!blocked->is_boolean()) {
        return std::unexpected(
            field_error("options.customProtocolIpcBlocked", "must be a boolean"));
      }
      request.custom_protocol_ipc_blocked = blocked->get<bool>();
    }
  }

  auto key = string_field(*message, kInvokeKeyField);
  if (!key) return std::unexpected(std::move(key.error()));
  request.invoke_key = std::move(*key);
  if (auto document = message->find(kDocumentField); document != message->end()) {
    if (!document->is_string())
      return std::unexpected(field_error(kDocumentField, "must be a string"));
    request.document = document->get<std::string>();
  }

  auto page = url::parse(frame_url);
  if (!page) {
    return std::unexpected("invalid frame URL: " + std::string(url::message(page.error())));
  }
  request.url = std::move(*page);
  return request;
}

std::optional<ReplyAddress> read_reply_address(std::string_view text) {
  ReplyAddressReader reader;
  // The result of the parse is ignored on purpose: a text that breaks off may still have given the
  // whole address before that point.
  json::sax_parse(text, &reader);
  return reader.address();
}

}  // namespace vask::bridge
