// SPDX-License-Identifier: MIT
#include "shell/bridge/request_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::bridge {
namespace {

using nlohmann::json;

core::Bytes bytes(std::string_view text) { return core::Bytes(text.begin(), text.end()); }

// `command` goes into the URL as given, so callers pass it already percent-encoded.
core::HttpRequest post(std::string body = "", std::string command = "plugin%3Awindow%7Cclose") {
  core::HttpRequest request;
  request.url = "ipc://localhost/" + command;
  request.method = "POST";
  request.headers = {{"Vask-Invoke-Key", "KEY"},
                     {"Origin", "https://ops.example.org"},
                     {"Content-Type", "application/json"},
                     {"Vask-Callback", "1"},
                     {"Vask-Error", "2"}};
  // The lambda owns its copy of the bytes, so the request can outlive the `body` argument, and a
  // repeated read gets the same content.
  request.read_body = [b = bytes(body)] { return b; };
  return request;
}

// The head and then the body, as the bridge reads a request whose key matched.
std::expected<InvokeRequest, std::string> parse_scheme_request(const core::HttpRequest& request) {
  auto head = parse_scheme_request_head(request);
  if (!head) return std::unexpected(std::move(head.error()));
  // The body is asked for after the head has passed, so a header error is reported even when the
  // body is malformed too.
  auto body = parse_body(head->body_kind, request.body());
  if (!body) return std::unexpected(std::move(body.error()));
  return complete_scheme_request(std::move(*head), std::move(*body));
}

// Removes all headers of that name, ignoring ASCII case, before adding the new one, so
// "content-type" replaces "Content-Type" instead of joining it. `nullopt` leaves the header out,
// while an empty string keeps it with an empty value.
void set_header(core::HttpRequest& request, const std::string& name,
                const std::optional<std::string>& value) {
  std::erase_if(request.headers, [&](const auto& h) { return core::ascii_iequals(h.name, name); });
  if (value) request.headers.push_back({name, *value});
}

// Several rows break two headers at once to show which check comes first. The order is: key,
// Origin present, content type well formed, Origin text, Origin as a URL, callback, error, and
// last whether the content type is supported. That is why "text/" fails early as unknown, but
// "text/plain" is refused only after a missing Vask-Error.
TEST(SchemeRequestParse, ChecksRunInOrderWithTheirTexts) {
  using Changes = std::vector<std::pair<std::string, std::optional<std::string>>>;
  struct Case {
    Changes changes;
    std::string error;
  };
  const std::optional<std::string> absent;
  // A control byte or a byte of 0x80 and above fails as "must be a string", while a tab passes
  // that check and fails as a number. 4294967296 is 2^32, one more than 32 bits hold.
  const Case cases[] = {
      {{{"Vask-Invoke-Key", absent}, {"Origin", absent}}, "missing Vask-Invoke-Key header"},
      {{{"Vask-Invoke-Key", "K\x01"}, {"Origin", absent}},
       "Vask invoke key header value must be a string"},
      {{{"Vask-Invoke-Key", "K\xC3\xA9"}}, "Vask invoke key header value must be a string"},
      {{{"Origin", absent}, {"Content-Type", "nonsense"}}, "missing Origin header"},
      {{{"Content-Type", "nonsense"}, {"Origin", "\x7F"}}, "unknown content type"},
      {{{"Content-Type", "text/"}}, "unknown content type"},
      {{{"Content-Type", "application/json; charset"}}, "unknown content type"},
      {{{"Origin", "https://ops\x01.example"}, {"Vask-Callback", absent}},
       "Origin header value must be a string"},
      {{{"Origin", "null"}, {"Vask-Callback", absent}}, "Origin header is not a valid URL"},
      {{{"Origin", "/relative"}}, "Origin header is not a valid URL"},
      {{{"Vask-Callback", absent}, {"Vask-Error", absent}}, "missing Vask-Callback header"},
      {{{"Vask-Callback", "\x80"}}, "Vask callback header value must be a string"},
      {{{"Vask-Callback", "x1"}}, "Vask callback header value must be a numeric string"},
      {{{"Vask-Callback", "-1"}}, "Vask callback header value must be a numeric string"},
      {{{"Vask-Callback", "4294967296"}}, "Vask callback header value must be a numeric string"},
      {{{"Vask-Callback", ""}}, "Vask callback header value must be a numeric string"},
      {{{"Vask-Error", absent}, {"Content-Type", "text/plain"}}, "missing Vask-Error header"},
      {{{"Vask-Error", "\t"}}, "Vask error header value must be a numeric string"},
      {{{"Vask-Error", "1.5"}}, "Vask error header value must be a numeric string"},
      {{{"Content-Type", "text/plain"}}, "content type text/plain is not implemented"},
      {{{"Content-Type", "multipart/form-data; boundary=x"}},
       "content type multipart/form-data; boundary=x is not implemented"},
  };
  for (const auto& c : cases) {
    auto request = post("{}");
    for (const auto& [name, value] : c.changes) set_header(request, name, value);
    auto parsed = parse_scheme_request(request);
    EXPECT_FALSE(parsed.has_value()) << c.error;
    // Calling `error()` on a result that holds a value is undefined, so an unexpected success is
    // recorded above and then skipped.
    if (parsed) continue;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(SchemeRequestParse, ReadsTheFields) {
  auto request = post(R"({"a":[1,2]})");
  // The largest 32-bit value must still be accepted; the table above refuses the next one.
  set_header(request, "Vask-Callback", "4294967295");
  set_header(request, "content-type", "Application/JSON; charset=utf-8");
  auto parsed = parse_scheme_request(request);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->cmd, "plugin:window|close");
  EXPECT_EQ(parsed->callback, 4294967295u);
  EXPECT_EQ(parsed->error, 2u);
  // The parsed URL gains a trailing slash, while the Origin header kept in `headers` stays as it
  // was sent.
  EXPECT_EQ(parsed->url.href(), "https://ops.example.org/");
  EXPECT_EQ(parsed->invoke_key, "KEY");
  EXPECT_EQ(std::get<json>(parsed->body), json::parse(R"({"a":[1,2]})"));
  EXPECT_EQ(core::find_header(parsed->headers, "origin"), "https://ops.example.org");
}

// The content type picks the payload's form: JSON is parsed, with an empty body read as `{}`,
// while octet-stream or no content type at all gives the raw bytes.
TEST(SchemeRequestParse, PayloadsByContentType) {
  auto empty_json = parse_scheme_request(post(""));
  ASSERT_TRUE(empty_json.has_value());
  EXPECT_EQ(std::get<json>(empty_json->body), json::object());

  // A Uint8Array inside an object arrives as numbers; a bare one as raw bytes.
  auto numbers = parse_scheme_request(post(R"({"data":[0,255]})"));
  ASSERT_TRUE(numbers.has_value());
  EXPECT_EQ(std::get<json>(numbers->body)["data"], json::parse("[0,255]"));

  // The length is given because the text starts with a NUL, at which a plain C string would end.
  auto raw_request = post(std::string("\x00\xFF{", 3));
  set_header(raw_request, "Content-Type", "application/octet-stream");
  auto raw = parse_scheme_request(raw_request);
  ASSERT_TRUE(raw.has_value());
  // Without the outer parentheses the preprocessor would split the braced list at its commas into
  // extra macro arguments.
  EXPECT_EQ(std::get<core::Bytes>(raw->body), (core::Bytes{0x00, 0xFF, '{'}));

  auto untyped_request = post("abc");
  set_header(untyped_request, "Content-Type", std::nullopt);
  auto untyped = parse_scheme_request(untyped_request);
  ASSERT_TRUE(untyped.has_value());
  EXPECT_EQ(std::get<core::Bytes>(untyped->body), bytes("abc"));

  auto bad = parse_scheme_request(post("{\"a\":"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().find("parse error"), std::string::npos) << bad.error();
}

TEST(SchemeRequestParse, HeadIsCheckedWithoutReadingTheBody) {
  auto request = post("{");
  bool read = false;
  // Replaces the reader with one that records its use, so the test can tell that the head alone
  // settles `body_kind`.
  request.read_body = [&] {
    read = true;
    return core::Bytes{};
  };
  auto head = parse_scheme_request_head(request);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->body_kind, SchemeRequestHead::BodyKind::Json);
  EXPECT_FALSE(read);
}

TEST(PercentDecode, CommandNamesDecodeAsLossyUtf8) {
  // EF BF BD is U+FFFD, the replacement character. E2 82 is a correct start of a longer sequence,
  // so it is replaced once as a whole; A0 can't follow ED, so those three bytes are replaced one
  // by one. Broken escapes such as "%zz" stay as text. The "b" is a separate literal because it
  // would otherwise be read as part of the hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"plugin%3Awindow%7Cclose", "plugin:window|close"},
      {"gr%C3%BC%C3%9F", "gr\xC3\xBC\xC3\x9F"},
      {"a%FFb",
       "a\xEF\xBF\xBD"
       "b"},
      {"%E2%82", "\xEF\xBF\xBD"},                             // truncated sequence: one replacement
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: one per byte
      {"100%", "100%"},
      {"%zz%4", "%zz%4"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode_lossy(in), out) << in;
  // The same decoding must apply to a command taken from a request's URL.
  auto request = post("", "a%20b%FF");
  auto parsed = parse_scheme_request(request);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->cmd, "a b\xEF\xBF\xBD");
}

TEST(ChannelMessageParse, ReadsFieldsAndOptions) {
  auto parsed = parse_channel_message(
      "https://ops.example.org/app",
      R"({"cmd":"plugin:__vask_channel__|fetch","callback":7,"error":8,"payload":{"x":1},)"
      R"("options":{"headers":{"Vask-Channel-Id":"3"},"customProtocolIpcBlocked":true},)"
      R"("__invokeKey":"KEY"})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->cmd, "plugin:__vask_channel__|fetch");
  EXPECT_EQ(parsed->callback, 7u);
  EXPECT_EQ(parsed->error, 8u);
  EXPECT_EQ(std::get<json>(parsed->body), json::parse(R"({"x":1})"));
  EXPECT_EQ(core::find_header(parsed->headers, "vask-channel-id"), "3");
  EXPECT_TRUE(parsed->custom_protocol_ipc_blocked);
  EXPECT_EQ(parsed->invoke_key, "KEY");
  EXPECT_EQ(parsed->url.href(), "https://ops.example.org/app");

  // Without `options` the flag is false and the headers are empty. A `null` payload counts as
  // present, whereas the next test refuses a message with no `payload` key.
  auto minimal = parse_channel_message(
      "vask://localhost/",
      R"({"cmd":"greet","callback":0,"error":1,"payload":null,"__invokeKey":""})");
  ASSERT_TRUE(minimal.has_value()) << minimal.error();
  EXPECT_FALSE(minimal->custom_protocol_ipc_blocked);
  EXPECT_TRUE(minimal->headers.empty());
}

TEST(ChannelMessageParse, RefusesMessagesThatAreNotTheExpectedJson) {
  // Each row pairs a message with a fragment of its error, usually the field's name, so the rest
  // of the wording can change. Identifiers must be whole numbers from 0 to 4294967295, and header
  // values must be strings.
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "parse error"},
      {"[1]", "expected a JSON object"},
      {R"({"callback":1,"error":2,"payload":{},"__invokeKey":"K"})", "`cmd` is missing"},
      {R"({"cmd":1,"callback":1,"error":2,"payload":{},"__invokeKey":"K"})", "`cmd` must be"},
      {R"({"cmd":"c","callback":-1,"error":2,"payload":{},"__invokeKey":"K"})", "`callback`"},
      {R"({"cmd":"c","callback":1.5,"error":2,"payload":{},"__invokeKey":"K"})", "`callback`"},
      {R"({"cmd":"c","callback":1,"error":4294967296,"payload":{},"__invokeKey":"K"})", "`error`"},
      {R"({"cmd":"c","callback":1,"error":2,"__invokeKey":"K"})", "`payload` is missing"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{}})", "`__invokeKey` is missing"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"options":{"headers":{"a":1}},"__invokeKey":"K"})",
       "`options.headers`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"options":{"customProtocolIpcBlocked":"yes"},"__invokeKey":"K"})",
       "`options.customProtocolIpcBlocked`"},
  };
  for (const auto& [text, part] : cases) {
    auto parsed = parse_channel_message("https://ops.example.org/", text);
    EXPECT_FALSE(parsed.has_value()) << text;
    if (parsed) continue;
    EXPECT_NE(parsed.error().find(part), std::string::npos) << text << " → " << parsed.error();
  }
}

}  // namespace
}  // namespace vask::bridge

namespace vask::bridge {
namespace {

// A strict check kept apart from the decoder under test. The first byte gives the length of the
// sequence, and C0, C1 and anything above F4 give 0, which is refused. An empty string is valid.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80                 ? 1
                    : b >= 0xC2 && b <= 0xDF ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    // The length is checked before the following bytes are read, so a sequence cut off at the end
    // fails without reading past it.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    const auto c1 = static_cast<unsigned char>(n > 1 ? s[i + 1] : 0);
    // These second bytes look like continuations but would give overlong forms, surrogates or
    // values above U+10FFFF. For ED A0 80, n is 3 and both continuations pass, but A0 is above 9F,
    // so it is refused.
    if ((b == 0xE0 && c1 < 0xA0) || (b == 0xED && c1 > 0x9F) || (b == 0xF0 && c1 < 0x90) ||
        (b == 0xF4 && c1 > 0x8F))
      return false;
    i += n;
  }
  return true;
}

// Seeded, so a failure repeats. Mutates valid inputs byte by byte: every outcome must be a
// request or an error text, and command names must come out as valid UTF-8.
TEST(ParseRobustness, MutatedRequestsAndMessagesNeverBreakTheParsers) {
  // Must not be zero, because shifts and XORs would then yield zero forever. All draws share this
  // state, so adding or removing one changes every later input.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // Makes one to four edits, each overwriting a byte, erasing up to three or inserting one. It
  // stops once the string is empty, since `next() % s.size()` would then divide by zero.
  auto mutate = [&](std::string s) {
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const std::size_t at = next() % s.size();
      switch (next() % 3) {
        case 0:
          s[at] = static_cast<char>(next() & 0xFF);
          break;
        case 1:
          s.erase(at, 1 + next() % 3);
          break;
        default:
          s.insert(at, 1, static_cast<char>(next() & 0xFF));
          break;
      }
    }
    return s;
  };
  const std::string message =
      R"({"cmd":"plugin:window|close","callback":1,"error":2,"payload":{"a":[1,"\u00e9"]},)"
      R"("options":{"headers":{"Vask-Channel-Id":"3"},"customProtocolIpcBlocked":false},)"
      R"("__invokeKey":"KEY"})";
  // Counts successes from both parsers, so 3000 rounds can give at most 6000.
  std::size_t accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    auto request =
        post(mutate(R"({"x":[1,2,{"y":null}]})"), mutate("plugin%3Awindow%7Cclose%C3%A9"));
    // One header is damaged in each round along with the body and command, so the header checks
    // are reached as well.
    auto& header = request.headers[next() % request.headers.size()];
    header.value = mutate(header.value);
    auto parsed = parse_scheme_request(request);
    if (parsed) {
      ++accepted;
      EXPECT_TRUE(valid_utf8(parsed->cmd)) << parsed->cmd;
    } else {
      EXPECT_FALSE(parsed.error().empty());
    }
    auto from_channel = parse_channel_message("https://ops.example.org/", mutate(message));
    if (from_channel) {
      ++accepted;
      EXPECT_TRUE(valid_utf8(from_channel->cmd));
    } else {
      EXPECT_FALSE(from_channel.error().empty());
    }
  }
  // The walk stays near valid input, so it reaches the later checks too.
  EXPECT_GT(accepted, 100u);
}

}  // namespace
}  // namespace vask::bridge
