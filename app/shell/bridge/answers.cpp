// SPDX-License-Identifier: MIT
#include "shell/bridge/answers.h"

#include <array>
#include <type_traits>
#include <utility>
#include <variant>

namespace vask::bridge {

namespace {

// One substitution: the bytes as they occur in the text and what is written in their place. Both
// views point at string literals, so a pointer to a table entry stays valid for the whole run.
struct Escape {
  std::string_view from;
  std::string_view to;
};

// What a single-quoted JS string cannot hold as it is; the line and paragraph separators end a
// line in a script.
constexpr Escape kEscapes[] = {{"\\", "\\\\"},
                               {"'", "\\'"},
                               {"\n", "\\n"},
                               {"\r", "\\r"},
                               {"\xE2\x80\xA8", "\\u2028"},
                               {"\xE2\x80\xA9", "\\u2029"}};

// The bytes an escape starts with.
constexpr auto kEscapeStarts = [] {
  // One slot for each unsigned char value, so no byte can index outside the table. The casts
  // matter where char is signed, since 0xE2 would be a negative index. Both separators share that
  // lead byte, so a set slot only means that an escape may start here.
  std::array<bool, 256> starts{};
  for (const auto& e : kEscapes) starts[static_cast<unsigned char>(e.from[0])] = true;
  return starts;
}();

// Near the end of the text substr returns a shorter view, so a cut-off separator compares unequal
// instead of being read past the end. No entry is a prefix of another, so the table order does not
// affect the result.
const Escape* escape_at(std::string_view text, std::size_t i) {
  for (const auto& e : kEscapes)
    if (text.substr(i, e.from.size()) == e.from) return &e;
  return nullptr;
}

// Calls `f` with each piece of the text as it goes into the string: a run that needs no escape,
// or an escape.
template <typename F>
void for_each_escaped_piece(std::string_view text, F&& f) {
  // The range from run to i is text already scanned but not yet passed on. For a'b the calls are
  // f("a"), f("\\'") and f("b").
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Most bytes start no escape; they pass without a look through the table.
    const Escape* escape =
        kEscapeStarts[static_cast<unsigned char>(text[i])] ? escape_at(text, i) : nullptr;
    // Also taken when the lead byte belongs to another character, such as the euro sign (E2 82
    // AC): its bytes simply stay in the run.
    if (!escape) {
      ++i;
      continue;
    }
    // Two escapes in a row leave an empty run between them, which is not passed on.
    if (i > run) f(text.substr(run, i - run));
    f(escape->to);
    i += escape->from.size();
    run = i;
  }
  if (run < text.size()) f(text.substr(run));
}

// Extra bytes that escaping text for a single-quoted JS string adds.
std::size_t escape_growth(std::string_view text) {
  std::size_t size = 0;
  for_each_escaped_piece(text, [&](std::string_view piece) { size += piece.size(); });
  // Cannot wrap below zero, because every replacement is longer than what it replaces: a quote
  // grows from 1 byte to 2, a separator from 3 to 6.
  return size - text.size();
}

std::string single_quoted(std::string_view text) {
  std::string out;
  // The exact final size, with 2 for the quotes. The text is walked twice so that the string is
  // allocated once.
  out.reserve(text.size() + escape_growth(text) + 2);
  out += '\'';
  for_each_escaped_piece(text, [&](std::string_view piece) { out += piece; });
  out += '\'';
  return out;
}

std::string bytes_json(const core::Bytes& bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ',';
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

core::Bytes to_bytes(std::string_view text) { return core::Bytes(text.begin(), text.end()); }

}  // namespace

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void add_cors_headers(core::HttpResponse& response) {
  response.headers.push_back({"Access-Control-Allow-Origin", "*"});
  // Without this a cross-origin page script could not read the header, and it is what tells
  // success from failure when the status is 200 either way.
  response.headers.push_back({"Access-Control-Expose-Headers", std::string(kResponseHeader)});
}

core::HttpResponse plain_answer(int status, std::string_view text) {
  core::HttpResponse response{status, {{"Content-Type", "text/plain"}}, to_bytes(text)};
  add_cors_headers(response);
  return response;
}

core::HttpResponse options_answer() {
  core::HttpResponse response{200, {{"Access-Control-Allow-Headers", "*"}}, {}};
  add_cors_headers(response);
  return response;
}

core::HttpResponse scheme_answer(const InvokeResponse& answer) {
  core::HttpResponse response;
  // A failed command is also a 200; the outcome travels in kResponseHeader.
  response.status = 200;
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, InvokeResponse::OkJson>) {
          response.headers = {{std::string(kResponseHeader), "ok"},
                              {"Content-Type", "application/json"}};
          // Already JSON text, so it is sent as it stands, while the error branch holds a JSON
          // value that must be serialised first.
          response.body = to_bytes(value.json);
        } else if constexpr (std::is_same_v<T, InvokeResponse::OkBytes>) {
          response.headers = {{std::string(kResponseHeader), "ok"},
                              {"Content-Type", "application/octet-stream"}};
          response.body = value.bytes;
        } else {
          response.headers = {{std::string(kResponseHeader), "error"},
                              {"Content-Type", "application/json"}};
          response.body = to_bytes(to_json_text(value.value));
        }
      },
      answer.value);
  // Must follow the visit: each branch assigns the whole header list and would discard headers
  // added earlier.
  add_cors_headers(response);
  return response;
}

std::string js_value(std::string_view json_text, std::size_t max_literal) {
  const bool structured = json_text.starts_with('{') || json_text.starts_with('[');
  // A text of exactly 10240 bytes still goes out as a literal. The growth is computed last, so
  // short texts are not scanned. The limit applies to the escaped text without its quotes: 20000
  // bytes with 100 apostrophes count as 20100.
  if (json_text.size() > kJsonParseThreshold && structured &&
      json_text.size() + escape_growth(json_text) <= max_literal) {
    return "JSON.parse(" + single_quoted(json_text) + ")";
  }
  return std::string(json_text);
}

std::string callback_script(const InvokeResponse& response, std::uint32_t callback,
                            std::uint32_t error, std::string_view document) {
  // Success is assumed; only the error branch switches to the other identifier.
  std::uint32_t id = callback;
  std::string json_text;
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, InvokeResponse::OkJson>) {
          json_text = value.json;
        } else if constexpr (std::is_same_v<T, InvokeResponse::OkBytes>) {
          // A script has no byte literal, so the page receives an array of numbers. It begins with
          // "[", so a long one goes through JSON.parse.
          json_text = bytes_json(value.bytes);
        } else {
          id = error;
          json_text = to_json_text(value.value);
        }
      },
      response.value);
  const std::string call = ".runCallback(" + std::to_string(id) + ", " + js_value(json_text) + ")";
  if (document.empty()) return "window." + std::string(kBridgeObject) + call;
  // The bridge object is passed in as b, so a page without one skips the call instead of raising
  // an error. The document id is written as a JSON string, which keeps quotes in it from ending
  // the literal.
  return "(function (b) { if (b && b.documentId === " +
         to_json_text(nlohmann::json(std::string(document))) + ") b" + call + "; })(window." +
         std::string(kBridgeObject) + ")";
}

std::string console_error_script(std::string_view text) {
  // Serialising the text as JSON supplies the quotes and escapes line breaks, so the message stays
  // a single string argument.
  return "console.error(" + to_json_text(nlohmann::json(std::string(text))) + ")";
}

}  // namespace vask::bridge
