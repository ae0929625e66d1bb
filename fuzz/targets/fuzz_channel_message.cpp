// SPDX-License-Identifier: MIT
// A message-channel message through the bridge to the script evaluated in the page. Input: the
// frame URL, a line feed, then the message text.
//
// Properties: every message leads to exactly one script, except one with a wrong invoke key,
// which is dropped with a diagnostic; an unreadable message gives console.error with the parser's
// text as a JSON string; anything else runs the error callback with one of the bridge's texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_fixture.h"
#include "shell/bridge/request_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto cut = input.find('\n');
  const std::string_view frame_url = input.substr(0, cut);
  const std::string_view text = cut == std::string_view::npos ? "" : input.substr(cut + 1);

  std::vector<std::string> scripts;
  vask::fuzz::diagnostics().clear();
  vask::fuzz::client_bridge().handle_message(
      "main", frame_url, text, [&](std::string s) { scripts.push_back(std::move(s)); });
  vask::fuzz::check_diagnostics();

  const bool dropped = !vask::fuzz::diagnostics().empty();
  VASK_FUZZ_CHECK(scripts.size() == (dropped ? 0u : 1u));
  if (dropped) return 0;
  const std::string& script = scripts.front();

  auto parsed = vask::bridge::parse_channel_message(frame_url, text);
  if (!parsed) {
    const std::string_view prefix = "console.error(";
    VASK_FUZZ_CHECK(script.starts_with(prefix) && script.ends_with(")"));
    const auto shown = nlohmann::json::parse(
        script.substr(prefix.size(), script.size() - prefix.size() - 1), nullptr, false);
    VASK_FUZZ_CHECK(shown.is_string());
    return 0;
  }
  const std::string prefix =
      "window.__VASK_BRIDGE__.runCallback(" + std::to_string(parsed->error) + ", ";
  VASK_FUZZ_CHECK(script.starts_with(prefix) && script.ends_with(")"));
  const auto value = nlohmann::json::parse(
      script.substr(prefix.size(), script.size() - prefix.size() - 1), nullptr, false);
  VASK_FUZZ_CHECK(value.is_string());
  vask::fuzz::check_error_text(value.get<std::string>());
  return 0;
}
