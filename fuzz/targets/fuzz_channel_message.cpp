// SPDX-License-Identifier: MIT
// A message-channel message through the bridge to the script evaluated in the page. Input: the
// frame URL, a line feed, then the message text.
//
// Properties: every message leads to exactly one script, except one with a wrong invoke key,
// which is dropped with a diagnostic; an unreadable message gives console.error with the parser's
// text as a JSON string, or, when it names its key and callbacks, runs its error callback with
// that text; anything else runs the error callback with one of the bridge's texts. With a
// document id the call runs only in that document.
#include <cstddef>
#include <cstdint>
#include <optional>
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
  const auto address = parsed ? std::nullopt : vask::bridge::read_reply_address(text);
  if (!parsed && !address) {
    const std::string_view prefix = "console.error(";
    VASK_FUZZ_CHECK(script.starts_with(prefix) && script.ends_with(")"));
    const auto shown = nlohmann::json::parse(
        script.substr(prefix.size(), script.size() - prefix.size() - 1), nullptr, false);
    VASK_FUZZ_CHECK(shown.is_string());
    return 0;
  }
  const std::uint32_t error = parsed ? parsed->error : address->error;
  const std::string document = parsed ? parsed->document : address->document;
  std::string prefix = "window.__VASK_BRIDGE__.runCallback(" + std::to_string(error) + ", ";
  std::string suffix = ")";
  if (!document.empty()) {
    prefix = "(function (b) { if (b && b.documentId === " + nlohmann::json(document).dump() +
             ") b.runCallback(" + std::to_string(error) + ", ";
    suffix = "); })(window.__VASK_BRIDGE__)";
  }
  VASK_FUZZ_CHECK(script.starts_with(prefix) && script.ends_with(suffix));
  const auto value = nlohmann::json::parse(
      script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()), nullptr, false);
  VASK_FUZZ_CHECK(value.is_string());
  if (parsed) vask::fuzz::check_error_text(value.get<std::string>());
  return 0;
}
