// SPDX-License-Identifier: MIT
#include "shell/bridge/bridge.h"

#include <gtest/gtest.h>

#include <chrono>

#include <optional>
#include <string>
#include <vector>

#include "shell/bridge/answers.h"
#include "shell/bridge/json_limits.h"
#include "shell/bridge/mismatch_log.h"

namespace vask::bridge {
namespace {

using nlohmann::json;

// Drives the bridge through its two entrances, scheme requests answered with HTTP responses and
// page messages answered with scripts, and tests the mismatch log and the script builders
// directly. Harness wires a Bridge to a fixed permission set, optional grants and an optional
// command runner, and captures answers and diagnostics. The input builders use the right key by
// default, so a refusal in a test comes from what that test changes. Requests and messages carry
// different callback ids, and in each the second is the error callback.
constexpr const char* kKey = "0123456789abcdefghij";
constexpr const char* kHosted = "https://ops.example.org";
constexpr const char* kLocal = "vask://localhost";

std::string text_of(const core::Bytes& b) { return std::string(b.begin(), b.end()); }

// Declares which commands exist, one "allow-" rule for each, such as allow-close under
// core:window. It grants nothing: access comes from the tables given to Harness. "greet" is left
// out on purpose of the cases that need an undeclared command.
acl::PermissionManifests manifests() {
  acl::PermissionManifests all;
  const std::pair<const char*, std::vector<std::string>> groups[] = {
      {"core:window", {"close", "start_dragging"}},
      {"core:event", {"listen"}},
      {"core:app", {"version"}},
      {"core:webview", {"print"}}};
  for (const auto& [ns, commands] : groups) {
    acl::PermissionManifest m;
    for (const auto& c : commands) {
      acl::PermissionRule rule;
      rule.identifier = "allow-" + c;
      rule.allowed_commands = {c};
      m.permissions.emplace(rule.identifier, rule);
    }
    all.emplace(ns, std::move(m));
  }
  return all;
}

// The options hold lambdas that capture this and a pointer to window_lock, so a Harness must stay
// where it was built; the mutex member already rules out copies and moves.
struct Harness {
  explicit Harness(acl::CommandGrantTables tables = {}, CommandRunner runner = {}) {
    BridgeOptions options;
    options.authority = std::make_shared<acl::CommandAuthority>(manifests(), std::move(tables));
    options.invoke_key = kKey;
    options.window_of = [this](std::string_view label) -> std::optional<std::string> {
      // "main" is the one label that resolves; with another label the bridge finds no window, as
      // the look-up test expects for "second".
      if (label == "main" && main_alive) return "main";
      return std::nullopt;
    };
    options.window_lock = &window_lock;
    options.run_command = std::move(runner);
    options.diagnostic = [this](std::string_view line) { diagnostics.emplace_back(line); };
    bridge.emplace(std::move(options));
  }

  // The answer, or nullopt when the request was dropped.
  std::optional<core::HttpResponse> scheme(core::HttpRequest request,
                                           std::string_view label = "main") {
    std::optional<core::HttpResponse> answer;
    int calls = 0;
    // The responder writes to locals by reference, so a command runner used here must respond
    // before handle_scheme_request returns.
    bridge->handle_scheme_request(label, std::move(request),
                                  core::Responder([&](core::HttpResponse r) {
                                    ++calls;
                                    answer = std::move(r);
                                  }));
    // No call at all is allowed and means that the request was dropped; a second answer to one
    // request is an error.
    EXPECT_LE(calls, 1);
    if (answer) {
      // Every answer of the command scheme carries these.
      EXPECT_EQ(core::find_header(answer->headers, "Access-Control-Allow-Origin"), "*");
      EXPECT_EQ(core::find_header(answer->headers, "Access-Control-Expose-Headers"),
                "Vask-Response");
    }
    return answer;
  }

  // Plays a message from the web view "main"; frame is the address of the page that sent it and
  // decides whether it counts as hosted or local. An empty result means that nothing was sent back
  // to the page.
  std::vector<std::string> message(std::string_view text, std::string_view frame = kHosted) {
    std::vector<std::string> scripts;
    bridge->handle_message("main", frame, text,
                           [&](std::string script) { scripts.push_back(std::move(script)); });
    return scripts;
  }

  std::mutex window_lock;
  bool main_alive = true;
  std::vector<std::string> diagnostics;
  // Declared last and so destroyed first, while the lock and the diagnostics list it refers to
  // still exist.
  std::optional<Bridge> bridge;
};

core::HttpRequest invoke(std::string command, std::string origin = kHosted, std::string body = "{}",
                         std::string type = "application/json") {
  core::HttpRequest request;
  std::string path;
  // A command name goes into the path with its separators percent-encoded: "plugin:window|close"
  // becomes "plugin%3Awindow%7Cclose".
  for (char c : command) {
    if (c == ':' || c == '|') {
      path += c == ':' ? "%3A" : "%7C";
    } else {
      path += c;
    }
  }
  request.url = "ipc://localhost/" + path;
  request.method = "POST";
  // The key must stay the first header, since the wrong-key test replaces headers[0].
  request.headers = {{"Vask-Invoke-Key", kKey},
                     {"Origin", std::move(origin)},
                     {"Content-Type", std::move(type)},
                     {"Vask-Callback", "11"},
                     {"Vask-Error", "12"}};
  // The body is handed over as a function, which lets a test see whether the bridge read it.
  request.read_body = [b = std::move(body)] { return core::Bytes(b.begin(), b.end()); };
  return request;
}

std::string message_text(std::string cmd, std::string key = kKey, json options = nullptr,
                         json payload = json::object()) {
  json m = {{"cmd", std::move(cmd)},
            {"callback", 21},
            {"error", 22},
            {"payload", payload},
            {"__invokeKey", std::move(key)}};
  // Null stands for no options, and the field is then left out instead of being sent as null.
  if (!options.is_null()) m["options"] = std::move(options);
  return m.dump();
}

TEST(SchemeHandler, MethodsAndWebViewLookUp) {
  Harness h;
  // Lower-case "post" is among the refused methods because the comparison is case-sensitive.
  for (const char* method : {"GET", "PUT", "HEAD", "post"}) {
    auto request = invoke("greet");
    request.method = method;
    auto answer = h.scheme(std::move(request));
    EXPECT_TRUE(answer.has_value()) << method;
    // Moves on to the next method where an ASSERT would end the whole test.
    if (!answer) continue;
    EXPECT_EQ(answer->status, 405);
    EXPECT_EQ(core::find_header(answer->headers, "Content-Type"), "text/plain");
    EXPECT_EQ(text_of(answer->body), "only POST and OPTIONS are allowed");
  }

  auto options = invoke("greet");
  options.method = "OPTIONS";
  auto preflight = h.scheme(std::move(options));
  ASSERT_TRUE(preflight.has_value());
  EXPECT_EQ(preflight->status, 200);
  EXPECT_TRUE(preflight->body.empty());
  EXPECT_EQ(core::find_header(preflight->headers, "Access-Control-Allow-Headers"), "*");

  auto gone = h.scheme(invoke("greet"), "second");
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ(gone->status, 500);
  EXPECT_EQ(text_of(gone->body), "failed to acquire webview reference");

  auto bad = invoke("greet");
  // The key is still right here, so the request gets past the key check and its missing header is
  // answered, not dropped.
  std::erase_if(bad.headers, [](const auto& header) { return header.name == "Origin"; });
  auto parse_error = h.scheme(std::move(bad));
  ASSERT_TRUE(parse_error.has_value());
  EXPECT_EQ(parse_error->status, 500);
  EXPECT_EQ(core::find_header(parse_error->headers, "Content-Type"), "text/plain");
  EXPECT_EQ(text_of(parse_error->body), "missing Origin header");
}

TEST(SchemeHandler, InvocationsAndTheirAnswers) {
  Harness h;
  struct Case {
    std::string command;
    std::string origin;
    std::optional<std::string> channel_id;
    std::string answer;
  };
  // A hosted page without a grant gets the same refusal for a declared command, an undeclared one
  // and an unknown plugin. The channel fetch needs no grant and fails later, on its header or its
  // data. A local page may ask for "greet", which then has no handler, but plugin commands need a
  // grant there too.
  const Case cases[] = {
      {"plugin:webview|print", kHosted, {}, "Command plugin:webview|print not allowed by ACL"},
      {"plugin:window|close", kHosted, {}, "Command plugin:window|close not allowed by ACL"},
      {"plugin:event|listen", kHosted, {}, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:app|version", kHosted, {}, "Command plugin:app|version not allowed by ACL"},
      {"greet", kHosted, {}, "Command greet not allowed by ACL"},
      {"plugin:nosuch|x", kHosted, {}, "Command plugin:nosuch|x not allowed by ACL"},
      {"plugin:__vask_channel__|fetch", kHosted, {}, "missing channel id header"},
      {"plugin:__vask_channel__|fetch", kHosted, "7", "data not found"},
      {"greet", kLocal, {}, "Command greet not found"},
      {"plugin:window|close", kLocal, {}, "Command plugin:window|close not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " from " + c.origin);
    auto request = invoke(c.command, c.origin);
    if (c.channel_id) request.headers.push_back({"Vask-Channel-Id", *c.channel_id});
    auto answer = h.scheme(std::move(request));
    EXPECT_TRUE(answer.has_value());
    if (!answer) continue;
    // A refused command is still HTTP 200; the Vask-Response header marks it as an error and the
    // body is a JSON string.
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(core::find_header(answer->headers, "Vask-Response"), "error");
    EXPECT_EQ(core::find_header(answer->headers, "Content-Type"), "application/json");
    EXPECT_EQ(json::parse(text_of(answer->body)), json(c.answer));
  }
}

TEST(SchemeHandler, AWrongKeyIsDroppedBeforeTheBodyIsRead) {
  Harness h;
  auto request = invoke("plugin:window|close");
  request.headers[0].value = "forged-key";
  bool body_read = false;
  request.read_body = [&] {
    body_read = true;
    return core::Bytes{};
  };
  EXPECT_FALSE(h.scheme(std::move(request)).has_value());
  EXPECT_FALSE(body_read);
  ASSERT_EQ(h.diagnostics.size(), 1u);
  // The diagnostic quotes the value that was sent, and the next line checks that it does not give
  // away the expected key.
  EXPECT_NE(h.diagnostics[0].find("\"forged-key\""), std::string::npos) << h.diagnostics[0];
  EXPECT_EQ(h.diagnostics[0].find(kKey), std::string::npos);

  // With the right key, a body that does not parse is answered.
  auto malformed = h.scheme(invoke("greet", kHosted, "{"));
  ASSERT_TRUE(malformed.has_value());
  EXPECT_EQ(malformed->status, 500);
  EXPECT_NE(text_of(malformed->body).find("parse error"), std::string::npos);
}

TEST(MessageChannel, AnswersThroughRunCallback) {
  Harness h;
  EXPECT_EQ(h.message(message_text("plugin:window|close")),
            std::vector<std::string>{"window.__VASK_BRIDGE__.runCallback(22, \"Command "
                                     "plugin:window|close not allowed by ACL\")"});
  // The frame is a full page address here, not a bare origin, and still counts as local: "greet"
  // gets past the access check and fails as not found.
  EXPECT_EQ(h.message(message_text("greet"), "vask://localhost/index.html"),
            std::vector<std::string>{
                "window.__VASK_BRIDGE__.runCallback(22, \"Command greet not found\")"});
  // On this path the channel id travels in options.headers, where a scheme request has a real
  // header.
  EXPECT_EQ(h.message(message_text("plugin:__vask_channel__|fetch", kKey,
                                   {{"headers", {{"Vask-Channel-Id", "1"}}}})),
            std::vector<std::string>{"window.__VASK_BRIDGE__.runCallback(22, \"data not found\")"});
  EXPECT_TRUE(h.diagnostics.empty());
}

TEST(MessageChannel, BadMessagesAndWrongKeys) {
  Harness h;
  // The message names no callback, so the failure can be reported just to the page's console.
  auto scripts = h.message("{\"cmd\": 1}");
  ASSERT_EQ(scripts.size(), 1u);
  ASSERT_TRUE(scripts[0].starts_with("console.error(\"")) << scripts[0];
  // Skips the 14 characters of console.error( and drops the closing parenthesis, which leaves a
  // JSON string with its quotes.
  const auto text = json::parse(scripts[0].substr(14, scripts[0].size() - 15));
  EXPECT_NE(text.get<std::string>().find("`cmd`"), std::string::npos);

  // A page cannot write terminal controls into the diagnostic line.
  EXPECT_TRUE(h.message(message_text("greet", "\x1b[2J\"\n\xE2\x80\xAE")).empty());
  ASSERT_EQ(h.diagnostics.size(), 1u);
  // Escape, newline and each of the three bytes of U+202E appear as \x codes, and the quote is
  // backslashed, so the value cannot end its own quotes.
  EXPECT_NE(h.diagnostics[0].find(R"("\x1b[2J\"\x0a\xe2\x80\xae")"), std::string::npos)
      << h.diagnostics[0];
  // Checks the whole line, not just the quoted value: printable ASCII from 0x20 to 0x7E.
  for (unsigned char c : h.diagnostics[0]) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int{c};
  EXPECT_EQ(h.diagnostics[0].find(kKey), std::string::npos);
}

// Messages as the page half writes them: key, document and callbacks first.
std::string leading_address(std::string_view rest, std::string_view key = kKey) {
  // Joined as text and not through the JSON library, because the cases below need a rest that is
  // not valid JSON behind a readable start.
  return "{\"__invokeKey\":\"" + std::string(key) +
         "\",\"__document\":\"d0c\",\"callback\":21,\"error\":22," + std::string(rest) + "}";
}

// Matches the document id that leading_address sends. The script looks at the page's current
// documentId first, so an answer that arrives after a navigation calls nothing.
constexpr std::string_view kGuardLead = "(function (b) { if (b && b.documentId === \"d0c\") b.";

std::string guarded(std::string_view call) {
  return std::string(kGuardLead) + std::string(call) + "; })(window.__VASK_BRIDGE__)";
}

TEST(MessageChannel, AnswersRunOnlyInTheDocumentThatAsked) {
  Harness h;
  EXPECT_EQ(
      h.message(leading_address(R"("cmd":"greet","payload":{})")),
      std::vector<std::string>{guarded("runCallback(22, \"Command greet not allowed by ACL\")")});
  // Long answers are read by JSON.parse inside the same check, so a page that is not the one
  // that asked never parses them.
  const std::string script = callback_script(
      InvokeResponse{InvokeResponse::OkJson{"[" + std::string(20000, '1') + "]"}}, 5, 6, "d0c");
  // The array text has 20002 bytes, above the 10240 that js_value still writes as a literal, so
  // the JSON.parse form must stand inside the guard. The id is 5 because the response is a
  // success.
  EXPECT_TRUE(script.starts_with(std::string(kGuardLead) + "runCallback(5, JSON.parse('["))
      << script;
}

TEST(MessageChannel, AMessageThatCannotBeReadFailsTheCallItNames) {
  Harness h;
  // One level more than the limit allows. The brackets are not closed, yet the expected error is
  // the one about depth.
  std::string deep(kMaxJsonDepth + 1, '[');
  // In each case the key, document and callbacks can be read and what follows is at fault, so the
  // failure must reach error callback 22 of that call.
  const struct {
    const char* name;
    std::string rest;
    std::string error_start;
  } cases[] = {
      {"lone surrogate in the name", R"("cmd":"plugin:app|version\ud800","payload":{})",
       "[json.exception.parse_error.101]"},
      {"lone surrogate in the payload", R"("cmd":"greet","payload":{"s":"\udc00x"})",
       "[json.exception.parse_error.101]"},
      {"header value that is not text",
       R"("cmd":"greet","options":{"headers":{"X-N":5}},"payload":{})",
       "invalid message: field `options.headers` must map names to strings"},
      {"payload nested too deep", "\"cmd\":\"greet\",\"payload\":" + deep,
       "JSON nested deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scripts = h.message(leading_address(c.rest));
    ASSERT_EQ(scripts.size(), 1u);
    const std::string lead = std::string(kGuardLead) + "runCallback(22, ";
    ASSERT_TRUE(scripts[0].starts_with(lead)) << scripts[0];
    // The 16 skipped characters are "runCallback(22, ", so call starts at the value, and the tail
    // check below cuts off what follows it.
    const std::string call = scripts[0].substr(scripts[0].find("runCallback(22, ") + 16);
    const std::string_view tail = "); })(window.__VASK_BRIDGE__)";
    ASSERT_TRUE(call.ends_with(tail));
    const auto value = json::parse(call.substr(0, call.size() - tail.size()));
    EXPECT_TRUE(value.get<std::string>().starts_with(c.error_start)) << value;
  }
  EXPECT_TRUE(h.diagnostics.empty());

  // With a wrong key the call is not answered; without a full address the page is told.
  EXPECT_TRUE(h.message(leading_address(cases[0].rest, "forged-key")).empty());
  EXPECT_EQ(h.diagnostics.size(), 1u);
  // No __document is given here, so the error goes to the console and not to callback 2.
  auto unnamed = h.message(R"({"cmd":"greet\ud800","callback":1,"error":2,"__invokeKey":"k"})");
  ASSERT_EQ(unnamed.size(), 1u);
  EXPECT_TRUE(unnamed[0].starts_with("console.error(")) << unnamed[0];
}

TEST(SchemeHandler, JsonBeyondTheBoundsIsRefusedBeforeADocumentIsBuilt) {
  Harness h;
  const auto refusal = [&](std::string body) {
    auto answer = h.scheme(invoke("greet", kHosted, std::move(body)));
    EXPECT_TRUE(answer.has_value());
    // A dropped request becomes status 0, which fails the comparison in the test without reading
    // an empty optional.
    return answer ? std::pair(answer->status, text_of(answer->body)) : std::pair(0, std::string());
  };
  // Nesting of exactly the limit is accepted: the request gets as far as the access check and is
  // refused there with status 200.
  std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_EQ(refusal(deepest), std::pair(200, std::string("\"Command greet not allowed by ACL\"")));
  // 30 MiB of opening brackets must be refused by the depth bound, without recursion or a document
  // of that size.
  EXPECT_EQ(refusal(std::string(30 << 20, '[')),
            std::pair(500, std::string("JSON nested deeper than 128 levels")));
  // Starts with two values, the array and its first 0. The loop adds kMaxJsonValues - 2 more, so
  // the closed text sits exactly on the limit and one further ",0" goes over it.
  std::string many = "[0";
  for (std::size_t i = 2; i < kMaxJsonValues; ++i) many += ",0";  // and the array
  EXPECT_EQ(refusal(many + "]").first, 200);
  EXPECT_EQ(refusal(many + ",0]"),
            std::pair(500, std::string("JSON with more than 4194304 values")));
}

TEST(MismatchLines, ShortNeverTheKeyAndAFewPerPageAndSecond) {
  std::vector<std::string> lines;
  auto now = std::chrono::steady_clock::time_point{};
  // The clock is passed in, so the test moves time forward without sleeping.
  MismatchLog log([&](std::string_view line) { lines.emplace_back(line); }, [&] { return now; });

  // A value of four million bytes must not be copied into the line; its length is given instead.
  log.note("main", std::string(4'000'000, 'k'), kKey);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(lines[0].size(), 200u);
  EXPECT_NE(lines[0].find("(4000000 bytes)"), std::string::npos) << lines[0];

  // A page that gets its own value joined with the real key into one header.
  log.note("main", std::string("forged, ") + kKey, kKey);
  ASSERT_EQ(lines.size(), 2u);
  // Cutting or quoting the value would not be enough here, as it contains the real key; the line
  // says so in words and leaves the key out.
  EXPECT_EQ(lines[1].find(kKey), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("contains the expected one"), std::string::npos) << lines[1];

  for (int i = 0; i < 30; ++i) log.note("main", "guess", kKey);
  // Two lines were written above, so with a limit of 10 the first eight of these 30 still appear
  // and 22 are dropped.
  EXPECT_EQ(lines.size(), kMismatchLinesPerSecond);
  log.note("frame-page", "guess", kKey);  // another page has its own allowance
  EXPECT_EQ(lines.size(), kMismatchLinesPerSecond + 1);

  now += std::chrono::milliseconds(1500);
  log.note("main", "guess", kKey);
  // The first mismatch after the pause writes two lines, the count of those dropped and then its
  // own. With the other page's single line that makes three above the limit.
  ASSERT_EQ(lines.size(), kMismatchLinesPerSecond + 3);
  EXPECT_EQ(lines[kMismatchLinesPerSecond + 1],
            "Vask: 22 more invoke key mismatch lines of this page were dropped");
}

acl::CommandGrantTables grant_close() {
  acl::CommandGrantTables tables;
  tables.allowed_commands["plugin:window|close"] = {
      acl::GrantEntry{acl::RemoteContext{"https://ops.example.org/*"}, {}, {"main"}, {}}};
  return tables;
}

TEST(Dispatch, AnAuthorisedCommandReceivesThePayload) {
  std::vector<InvokeBody> payloads;
  InvokeResponse reply{InvokeResponse::OkJson{R"({"done":true})"}};
  // reply is captured by reference, so the test changes the answer between calls without building
  // a new harness. The runner responds at once, as Harness::scheme requires.
  Harness h(grant_close(), [&](const acl::Authorised& authorised, InvokeRequest request,
                               std::function<void(InvokeResponse)> respond) {
    EXPECT_EQ(authorised.plugin, "window");
    EXPECT_EQ(authorised.command, "close");
    payloads.push_back(std::move(request.body));
    respond(reply);
  });

  // The empty body is still sent as application/json and must reach the command as an empty
  // object, which payloads[0] shows below.
  auto ok = h.scheme(invoke("plugin:window|close", kHosted, ""));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(core::find_header(ok->headers, "Vask-Response"), "ok");
  EXPECT_EQ(core::find_header(ok->headers, "Content-Type"), "application/json");
  EXPECT_EQ(text_of(ok->body), R"({"done":true})");

  reply = InvokeResponse{InvokeResponse::OkBytes{{1, 2, 255}}};
  // The length is given explicitly so that the bytes are taken by count and not as a C string.
  auto bytes = h.scheme(invoke("plugin:window|close", kHosted, std::string("\x01\x02", 2),
                               "application/octet-stream"));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(core::find_header(bytes->headers, "Vask-Response"), "ok");
  EXPECT_EQ(core::find_header(bytes->headers, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(bytes->body, (core::Bytes{1, 2, 255}));
  // The same bytes that a scheme request returns as a binary body are written into a script as an
  // array of numbers, for success callback 21.
  EXPECT_EQ(h.message(message_text("plugin:window|close")),
            std::vector<std::string>{"window.__VASK_BRIDGE__.runCallback(21, [1,2,255])"});

  // Each of the three calls ran the command once, and the body type follows the content type:
  // JSON, raw bytes, then the message's JSON payload.
  ASSERT_EQ(payloads.size(), 3u);
  EXPECT_EQ(std::get<json>(payloads[0]), json::object());
  EXPECT_EQ(std::get<core::Bytes>(payloads[1]), (core::Bytes{1, 2}));
  EXPECT_EQ(std::get<json>(payloads[2]), json::object());

  // The grant names the web view "main" only; a local page has no grant either.
  EXPECT_EQ(h.message(message_text("plugin:window|close"), kLocal),
            std::vector<std::string>{"window.__VASK_BRIDGE__.runCallback(22, \"Command "
                                     "plugin:window|close not allowed by ACL\")"});
}

TEST(Dispatch, WithoutACommandBodyAnAuthorisedCommandIsNotFound) {
  // The grant lets the call through, but no runner is set. The error then names the bare command
  // "close", where an access refusal names the full "plugin:window|close".
  Harness h(grant_close());
  EXPECT_EQ(h.message(message_text("plugin:window|close")),
            std::vector<std::string>{
                "window.__VASK_BRIDGE__.runCallback(22, \"Command close not found\")"});
}

// Undoes the single-quoted escaping of JSON.parse('...').
std::string unquote(std::string_view script) {
  EXPECT_TRUE(script.starts_with("JSON.parse('") && script.ends_with("')"));
  // Drops the 12 characters of JSON.parse(' in front and the two that close the call.
  std::string_view body = script.substr(12, script.size() - 14);
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      // A quote or a line break would end or break the string literal.
      EXPECT_TRUE(body[i] != '\'' && body[i] != '\n' && body[i] != '\r') << "raw at " << i;
      out += body[i];
      continue;
    }
    const char next = body[++i];
    if (next == 'n') {
      out += '\n';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 'u') {
      const auto code = body.substr(i + 1, 4);
      out += code == "2028" ? "\xE2\x80\xA8" : "\xE2\x80\xA9";
      i += 4;
    } else {
      // A backslash or a quote stands for itself after the escape character.
      out += next;
    }
  }
  return out;
}

TEST(Answers, LongJsonGoesThroughJsonParse) {
  const std::string small = R"({"a":1})";
  EXPECT_EQ(js_value(small), small);

  // Builds an object or array text of exactly size bytes by padding one string. For '{' and 10240
  // the head takes 6 bytes and the tail 2, which leaves 10232 times x.
  auto sized = [](char open, std::size_t size) {
    std::string text(1, open);
    text += open == '{' ? "\"k\":\"" : "\"";
    const std::string tail = open == '{' ? "\"}" : "\"]";
    text += std::string(size - text.size() - tail.size(), 'x');
    return text + tail;
  };
  const std::string at_limit = sized('{', 10240);
  ASSERT_EQ(at_limit.size(), 10240u);
  // Exactly 10240 bytes is still written as a plain literal; the JSON.parse form is for longer
  // text.
  EXPECT_EQ(js_value(at_limit), at_limit);

  for (char open : {'{', '['}) {
    std::string big = sized(open, 12000);
    // The replacement is 30 bytes long, like the stretch it replaces, so the size stays at 12000.
    // It holds a single quote, escaped double quotes and a double backslash, which all have to
    // survive the extra layer of escaping.
    big.replace(10, 30, R"(it's a \"quote\" \\ and a line)");
    // U+2028 is three bytes in UTF-8 and may end a line in older JavaScript string literals, so it
    // must be escaped.
    big.replace(50, 3, "\xE2\x80\xA8");
    big.replace(60, 1, "\n");  // raw newline, as pretty-printed results have between tokens
    const std::string script = js_value(big);
    const bool parsed_form = script.starts_with("JSON.parse('");
    EXPECT_TRUE(parsed_form) << open;
    if (!parsed_form) continue;
    EXPECT_EQ(unquote(script), big);
  }

  // Only objects and arrays: a long string stays a literal.
  const std::string long_string = "\"" + std::string(20000, 'y') + "\"";
  EXPECT_EQ(js_value(long_string), long_string);

  // Past the engine's longest string literal the literal is used.
  const std::string big = sized('[', 12000);
  // The second argument is the longest string literal allowed: 12000 bytes fit a limit of 12000,
  // and a limit of 11999 brings back the plain literal.
  EXPECT_EQ(js_value(big, big.size()).substr(0, 11), "JSON.parse(");
  EXPECT_EQ(js_value(big, big.size() - 1), big);
  std::string quoted = big;
  quoted[5] = '\'';  // escaping adds a byte
  // The limit counts the escaped text, 12001 bytes here, so the unchanged size no longer fits.
  EXPECT_EQ(js_value(quoted, quoted.size()), quoted);
}

TEST(Answers, RunCallbackWithAResultOfMoreThan10240Bytes) {
  json result = json::object();
  // The single quote in every value makes the escaping matter across the whole text.
  for (int i = 0; i < 600; ++i) result["key" + std::to_string(i)] = "value'" + std::to_string(i);
  const std::string text = result.dump();
  ASSERT_GT(text.size(), 10240u);
  const std::string script = callback_script(InvokeResponse{InvokeResponse::OkJson{text}}, 5, 6);
  // No document id is passed to callback_script here, so the call stands without the guard.
  const std::string prefix = "window.__VASK_BRIDGE__.runCallback(5, ";
  ASSERT_TRUE(script.starts_with(prefix));
  // Takes off the prefix and the closing parenthesis of runCallback, leaving the JSON.parse
  // expression for unquote.
  const std::string value = script.substr(prefix.size(), script.size() - prefix.size() - 1);
  EXPECT_EQ(json::parse(unquote(value)), result);
}

}  // namespace
}  // namespace vask::bridge
