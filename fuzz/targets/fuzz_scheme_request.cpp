// SPDX-License-Identifier: MIT
// A command-scheme request through the bridge to its answer. Input, line by line: the method,
// the URL, headers as "Name: value" up to an empty line, then the body.
//
// Properties: every request is answered exactly once, except one with a wrong invoke key, which
// is dropped with a diagnostic and whose body is never read; answers carry the cross-origin
// headers; a bad request gets 500 with the parser's text; everything else is refused (200,
// "error", a JSON string with one of the bridge's texts).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge_fixture.h"
#include "shell/bridge/request_parse.h"

namespace {

using vask::core::HttpRequest;
using vask::core::HttpResponse;

std::string_view next_line(std::string_view& rest) {
  const auto end = rest.find('\n');
  const auto line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return line;
}

std::string body_text(const HttpResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

// What the parser refuses the request with: its head, then its body.
std::optional<std::string> parser_refusal(const HttpRequest& request) {
  auto head = vask::bridge::parse_scheme_request_head(request);
  if (!head) return head.error();
  auto body = vask::bridge::parse_body(head->body_kind, request.body());
  if (!body) return body.error();
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  HttpRequest request;
  request.method = std::string(next_line(rest));
  request.url = std::string(next_line(rest));
  while (!rest.empty()) {
    const auto line = next_line(rest);
    if (line.empty()) break;
    const auto colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  const vask::core::Bytes body(rest.begin(), rest.end());
  int body_reads = 0;
  request.read_body = [&] {
    ++body_reads;
    return body;
  };

  int answers = 0;
  HttpResponse answer;
  vask::core::Responder responder([&](HttpResponse r) {
    ++answers;
    answer = std::move(r);
  });
  vask::fuzz::diagnostics().clear();
  vask::fuzz::client_bridge().handle_scheme_request("main", request, responder);
  vask::fuzz::check_diagnostics();

  const bool dropped = !vask::fuzz::diagnostics().empty();
  VASK_FUZZ_CHECK(answers == (dropped ? 0 : 1));
  if (dropped) {
    VASK_FUZZ_CHECK(body_reads == 0);
    return 0;
  }
  VASK_FUZZ_CHECK(body_reads <= 1);
  VASK_FUZZ_CHECK(vask::core::find_header(answer.headers, "Access-Control-Allow-Origin") == "*");
  VASK_FUZZ_CHECK(vask::core::find_header(answer.headers, "Access-Control-Expose-Headers") ==
                  "Vask-Response");

  if (request.method == "OPTIONS") {
    VASK_FUZZ_CHECK(answer.status == 200 && answer.body.empty());
    return 0;
  }
  if (request.method != "POST") {
    VASK_FUZZ_CHECK(answer.status == 405);
    VASK_FUZZ_CHECK(body_text(answer) == "only POST and OPTIONS are allowed");
    return 0;
  }
  if (auto refusal = parser_refusal(request)) {
    VASK_FUZZ_CHECK(answer.status == 500);
    VASK_FUZZ_CHECK(vask::core::find_header(answer.headers, "Content-Type") == "text/plain");
    VASK_FUZZ_CHECK(body_text(answer) == *refusal);
    return 0;
  }
  VASK_FUZZ_CHECK(answer.status == 200);
  VASK_FUZZ_CHECK(vask::core::find_header(answer.headers, "Vask-Response") == "error");
  const auto value = nlohmann::json::parse(body_text(answer), nullptr, false);
  VASK_FUZZ_CHECK(value.is_string());
  vask::fuzz::check_error_text(value.get<std::string>());
  return 0;
}
