// SPDX-License-Identifier: MIT
// The runCallback encoder of the message channel. Input: one byte choosing the answer kind
// (JSON result, raw bytes, error value) and the identifiers, then the content; the content
// is repeated so that answers pass the size where JSON.parse takes over.
//
// Properties: the script calls runCallback with the success identifier for a result and the
// error identifier for an error; the value is the JSON text as it is, or JSON.parse of a
// single-quoted literal that reads back to exactly that text; error values are valid JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "shell/bridge/answers.h"

namespace {

using vask::bridge::InvokeResponse;

// Reads back a single-quoted JS string literal as the encoder writes it.
std::string js_unquote(std::string_view literal) {
  VASK_FUZZ_CHECK(literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'');
  literal = literal.substr(1, literal.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    VASK_FUZZ_CHECK(c != '\'' && c != '\n' && c != '\r');
    VASK_FUZZ_CHECK(literal.substr(i, 3) != "\xE2\x80\xA8" &&
                    literal.substr(i, 3) != "\xE2\x80\xA9");
    if (c != '\\') {
      out += c;
      continue;
    }
    VASK_FUZZ_CHECK(i + 1 < literal.size());
    const char e = literal[++i];
    if (e == 'n') {
      out += '\n';
    } else if (e == 'r') {
      out += '\r';
    } else if (e == 'u') {
      const auto hex = literal.substr(i + 1, 4);
      VASK_FUZZ_CHECK(hex == "2028" || hex == "2029");
      out += hex == "2028" ? "\xE2\x80\xA8" : "\xE2\x80\xA9";
      i += 4;
    } else {
      VASK_FUZZ_CHECK(e == '\\' || e == '\'');
      out += e;
    }
  }
  return out;
}

// What escaping for a single-quoted literal adds, counted apart from the encoder.
std::size_t escaped_size(std::string_view text) {
  std::size_t n = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' || text[i] == '\'' || text[i] == '\n' || text[i] == '\r') ++n;
    if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") n += 3;
  }
  return n;
}

void check_value(std::string_view expression, const std::string& json_text,
                 std::size_t max_literal) {
  const bool structured = json_text.starts_with('{') || json_text.starts_with('[');
  const bool parsed = json_text.size() > vask::bridge::kJsonParseThreshold && structured &&
                      escaped_size(json_text) <= max_literal;
  if (!parsed) {
    VASK_FUZZ_CHECK(expression == json_text);
    return;
  }
  VASK_FUZZ_CHECK(expression.starts_with("JSON.parse(") && expression.ends_with(")"));
  const auto literal = expression.substr(11, expression.size() - 12);
  VASK_FUZZ_CHECK(literal.size() - 2 <= max_literal);
  VASK_FUZZ_CHECK(js_unquote(literal) == json_text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t kind = data[0] % 3;
  const std::size_t repeat = 1 + data[1] % 32;
  const std::string_view piece(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string content;
  for (std::size_t i = 0; i < repeat && content.size() < (1u << 15); ++i) content += piece;
  const std::uint32_t callback = 1000u + data[0];
  const std::uint32_t error = 2000u + data[1];

  InvokeResponse response;
  std::string json_text;
  std::uint32_t id = callback;
  if (kind == 0) {
    response.value = InvokeResponse::OkJson{content};
    json_text = content;
  } else if (kind == 1) {
    vask::core::Bytes bytes(content.begin(), content.end());
    json_text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i != 0) json_text += ',';
      json_text += std::to_string(bytes[i]);
    }
    json_text += ']';
    response.value = InvokeResponse::OkBytes{std::move(bytes)};
  } else {
    // A structured error when the content is JSON, a refusal text otherwise.
    auto value = nlohmann::json::parse(content, nullptr, false);
    if (value.is_discarded()) value = content;
    json_text = vask::bridge::to_json_text(value);
    VASK_FUZZ_CHECK(nlohmann::json::accept(json_text));
    response.value = InvokeResponse::Error{std::move(value)};
    id = error;
  }

  const std::string script = vask::bridge::callback_script(response, callback, error);
  const std::string prefix = "window.__VASK_BRIDGE__.runCallback(" + std::to_string(id) + ", ";
  VASK_FUZZ_CHECK(script.starts_with(prefix) && script.ends_with(")"));
  check_value(std::string_view(script).substr(prefix.size(), script.size() - prefix.size() - 1),
              json_text, vask::bridge::kMaxJsonParseLiteral);

  // The literal fallback when the escaped text would not fit the engine's longest literal.
  const std::size_t limit = json_text.size() + piece.size() % 64;
  check_value(vask::bridge::js_value(json_text, limit), json_text, limit);
  return 0;
}
