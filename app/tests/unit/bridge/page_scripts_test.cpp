// SPDX-License-Identifier: MIT
#include "shell/bridge/page_scripts.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vask::bridge {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks the scripts that render_page_scripts produces for a page: their order, where the invoke
// key may appear, how values are embedded and what the optional flags add. The tests start from
// the settings built here, change some and search the rendered text.
PageScriptValues values() {
  PageScriptValues v;
  v.invoke_key = "Zk3y.0f-Th1s+Run!#xy";
  v.window_label = "main";
  v.webview_label = "main";
  return v;
}

// Gives the position of the first script containing the text, or scripts.size() when none does, so
// a missing script fails a position check.
std::size_t index_of(const std::vector<std::string>& scripts, std::string_view needle) {
  auto it = std::ranges::find_if(
      scripts, [&](const std::string& s) { return s.find(needle) != std::string::npos; });
  return static_cast<std::size_t>(it - scripts.begin());
}

TEST(PageScripts, InjectionOrder) {
  auto scripts = render_page_scripts(values());
  ASSERT_EQ(scripts.size(), 9u);
  // Each script is recognised by what it defines.
  const std::vector<std::string_view> order = {
      "Object.defineProperty(window, 'ipc'",
      "'__VASK_SHELL__'",
      "'postMessage'",
      "'metadata'",
      "'ipcPattern'",
      "'path'",
      "'__VASK_EVENTS__'",
      "data-vask-drag-region",
      "window.print =",
  };
  // Equality also proves that no earlier script contains the marker.
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(index_of(scripts, order[i]), i) << order[i];
  // The main script runs its parts in one function, in order.
  const std::string& main = scripts[4];
  auto at = [&](std::string_view s) { return main.find(s); };
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(main.rfind("(function () {\n", 0), 0u);
  EXPECT_LT(at("'ipcPattern'"), at("defineProperty(bridge, 'ipc'"));
  EXPECT_LT(at("defineProperty(bridge, 'ipc'"), at("define('invoke'"));
  EXPECT_LT(at("define('invoke'"), at("__internal_unstable_listeners_function_id__"));
  EXPECT_THAT(main, HasSubstr(R"({"osName":"linux","webScheme":"http"})"));
  EXPECT_THAT(main, Not(HasSubstr("Object.freeze(Object.prototype)")));
}

TEST(PageScripts, InvokeKeyOnlyInTheInvokeScript) {
  auto scripts = render_page_scripts(values());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Index 2 is the script that defines postMessage; the key must not leak into the others.
    if (i == 2)
      EXPECT_THAT(scripts[i], HasSubstr(R"({"invokeKey":"Zk3y.0f-Th1s+Run!#xy","osName":"linux",)"
                                        R"("fetchCommand":"plugin:__vask_channel__|fetch"})"));
    else
      EXPECT_THAT(scripts[i], Not(HasSubstr("Zk3y.0f"))) << i;
  }
  EXPECT_THAT(message_relay_script(), Not(HasSubstr("Zk3y.0f")));
}

TEST(PageScripts, ValuesAreJsonLiterals) {
  auto v = values();
  // Puts a quote, a backslash, a newline and U+2028 into one label, and a lone 0xFF byte into the
  // other.
  v.window_label = "w\"in\\dow\n\xe2\x80\xa8";
  v.webview_label = "bad \xff utf-8";
  auto scripts = render_page_scripts(v);
  // Quotes, backslashes and line breaks (U+2028 too) cannot end the literal early; bytes that
  // are not UTF-8 become U+FFFD.
  EXPECT_THAT(
      scripts[3],
      HasSubstr(R"({"windowLabel":"w\"in\\dow\n\u2028","webviewLabel":"bad \ufffd utf-8"})"));
}

TEST(PageScripts, OptionalScripts) {
  auto v = values();
  v.zoom_hotkeys = true;
  v.freeze_prototype = true;
  auto scripts = render_page_scripts(v);
  // Only the zoom hotkeys add a script, the tenth. Freezing the prototype instead changes the main
  // script, where it has to run before everything else.
  ASSERT_EQ(scripts.size(), 10u);
  EXPECT_THAT(scripts.back(), HasSubstr("plugin:webview|set_webview_zoom"));
  EXPECT_THAT(scripts.back(), HasSubstr(R"(({"osName":"linux"});)"));
  EXPECT_THAT(scripts[4], HasSubstr("(function () {\nObject.freeze(Object.prototype);\n"));
}

}  // namespace
}  // namespace vask::bridge
