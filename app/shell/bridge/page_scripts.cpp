// SPDX-License-Identifier: MIT
#include "shell/bridge/page_scripts.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "embedded_page_scripts.h"

namespace vask::bridge {
namespace {

using Json = nlohmann::ordered_json;

// Every embedded script is one function expression; running it means calling it, with its
// values as one JSON object literal.
std::string call(std::string_view script, const Json& values = nullptr) {
  // The trailing newlines and spaces are stripped so that the call's parenthesis directly follows
  // the function's closing text.
  std::string text{script};
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  text += '(';
  // Null values give an empty argument list. Otherwise the true escapes non-ASCII characters, so
  // the script gains only ASCII text from its values, such as ({"osName":"linux"}).
  if (!values.is_null()) text += values.dump(-1, ' ', true, Json::error_handler_t::replace);
  // The semicolon ends the statement, so main_script can join several calls without one running
  // into the next.
  text += ");\n";
  return text;
}

std::string main_script(const PageScriptValues& values) {
  std::string text = "(function () {\n";
  // The freeze comes before the embedded calls, so they already run with an unchangeable
  // Object.prototype.
  if (values.freeze_prototype) text += "Object.freeze(Object.prototype);\n";
  text += call(embedded::pattern);
  text += call(embedded::ipc);
  text += call(embedded::core, {{"osName", values.os_name}, {"webScheme", values.web_scheme}});
  text += call(embedded::emit);
  text += "})();\n";
  return text;
}

}  // namespace

// Returns nine scripts, or ten with zoom hotkeys. Each is a complete statement with its values
// already filled in, so a change to the values needs a new rendering.
std::vector<std::string> render_page_scripts(const PageScriptValues& values) {
  std::vector<std::string> scripts;
  scripts.push_back(call(embedded::message_channel));
  scripts.push_back(call(embedded::bridge_object));
  scripts.push_back(call(embedded::invoke, {{"invokeKey", values.invoke_key},
                                            {"osName", values.os_name},
                                            {"fetchCommand", values.fetch_command}}));
  scripts.push_back(call(embedded::metadata, {{"windowLabel", values.window_label},
                                              {"webviewLabel", values.webview_label}}));
  // This element bundles four embedded scripts and the optional freeze into one function.
  scripts.push_back(main_script(values));
  scripts.push_back(call(embedded::path));
  scripts.push_back(call(embedded::event));
  scripts.push_back(call(embedded::drag_region, {{"osName", values.os_name}}));
  scripts.push_back(call(embedded::print));
  if (values.zoom_hotkeys)
    scripts.push_back(call(embedded::zoom_hotkeys, {{"osName", values.os_name}}));
  return scripts;
}

// Takes no page values and is not part of the list from render_page_scripts, so a caller must
// request it separately.
std::string message_relay_script() { return call(embedded::message_relay); }

std::string history_keys_script() { return call(embedded::history_keys); }

std::string tab_wrap_script(bool forward) {
  return call(embedded::tab_wrap, {{"forward", forward}});
}

}  // namespace vask::bridge
