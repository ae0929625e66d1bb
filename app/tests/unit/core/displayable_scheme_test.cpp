// SPDX-License-Identifier: MIT
// Navigations the web view shows and the ones it leaves alone.
#include <gtest/gtest.h>

#include "shell/core/displayable_scheme.h"

namespace vask::core {
namespace {

// Strings go through uri_scheme and web_view_displays, which must agree on what a scheme is: a
// letter first, then letters, digits, plus, dot or hyphen up to a colon. Text that breaks this has
// no scheme and is not displayed.
TEST(UriScheme, ReadsTheSchemeLowerCased) {
  EXPECT_EQ(uri_scheme("https://ops.example/"), "https");
  EXPECT_EQ(uri_scheme("MailTo:ops@example.org"), "mailto");
  EXPECT_EQ(uri_scheme("web+ops.v2-x:thing"), "web+ops.v2-x");
  EXPECT_EQ(uri_scheme("about:blank"), "about");
  EXPECT_FALSE(uri_scheme(""));
  EXPECT_FALSE(uri_scheme("no-colon"));
  EXPECT_FALSE(uri_scheme("1http://x"));
  EXPECT_FALSE(uri_scheme(":x"));
  EXPECT_FALSE(uri_scheme("ht tp://x"));
  EXPECT_FALSE(uri_scheme("/relative:path"));
}

TEST(WebViewDisplays, EngineSchemesAndTheShellsOwnOnly) {
  const std::vector<std::string> own = {"vask", "ipc"};
  for (const char* uri :
       {"http://127.0.0.1/", "https://ops.example/a", "HTTPS://OPS/", "file:///tmp/x.html",
        "data:text/html,hi", "blob:https://ops.example/1234", "about:blank", "about:srcdoc",
        "javascript:void(0)", "vask://localhost/index.html", "IPC://localhost/cmd"})
    EXPECT_TRUE(web_view_displays(uri, own)) << uri;
  // vasky begins with vask but is refused, so the whole scheme is compared and not a prefix.
  for (const char* uri : {"mailto:ops@example.org", "tel:+491234", "sms:+491234", "ssh://host",
                          "unknown-scheme:thing", "vasky://localhost/", "", "x"})
    EXPECT_FALSE(web_view_displays(uri, own)) << uri;
  // The application's own schemes count only when passed in; none is built in.
  EXPECT_FALSE(web_view_displays("vask://localhost/", {}));
}

}  // namespace
}  // namespace vask::core
