// SPDX-License-Identifier: MIT
// The client's own page while it waits to load a page again.
#include <gtest/gtest.h>

#include <string>

#include "shell/core/retry_page.h"

namespace vask::core {
namespace {

// The heading is looked for twice, in the title and in the h1, so the two cannot drift apart. The
// remaining checks cover the reason's sentence, the address and the time of the next attempt.
TEST(RetryPage, SaysWhatFailedWhereAndWhenTheNextAttemptIs) {
  struct Case {
    RetryReason reason;
    const char* detail;
    const char* heading;
    const char* says;
  };
  // The detail is used differently for each reason. Unreachable prints it as a paragraph of its
  // own, ServerAway sets it in a sentence ("502 Bad Gateway" becomes "The server answered 502 Bad
  // Gateway."), and Crashed passes an empty detail and expects a fixed sentence.
  const Case cases[] = {
      {RetryReason::Unreachable, "Could not connect: Connection refused",
       "The server cannot be reached", "<p>Could not connect: Connection refused</p>"},
      {RetryReason::ServerAway, "502 Bad Gateway", "The server is not available at the moment",
       "<p>The server answered 502 Bad Gateway.</p>"},
      {RetryReason::Crashed, "", "The page stopped working",
       "<p>It ended unexpectedly several times in a short while.</p>"},
  };
  for (const auto& c : cases) {
    const std::string html = retry_page_html({c.reason, "http://ops/app", c.detail, "14:03:27"});
    SCOPED_TRACE(html);
    EXPECT_NE(html.find(std::string("<title>") + c.heading + "</title>"), std::string::npos);
    EXPECT_NE(html.find(std::string("<h1>") + c.heading + "</h1>"), std::string::npos);
    EXPECT_NE(html.find(c.says), std::string::npos);
    // The leading bracket and the closing tag pin the address as the paragraph's whole text, while
    // the opening tag may carry attributes.
    EXPECT_NE(html.find(">http://ops/app</p>"), std::string::npos);
    EXPECT_NE(html.find("<p>Trying again at 14:03:27.</p>"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
  }
}

TEST(RetryPage, TheAddressAndTheEnginesTextAreNoMarkup) {
  // Each of the three texts carries its own tag, so the search for that tag tells which one went
  // in unescaped.
  const std::string html =
      retry_page_html({RetryReason::Unreachable, "http://ops/?q=<script>alert(1)</script>&a='\"",
                       "Host <b>x</b> & co", "<i>now</i>"});
  EXPECT_EQ(html.find("<script"), std::string::npos) << html;
  EXPECT_EQ(html.find("<b>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<i>"), std::string::npos) << html;
  // The ampersand has to be replaced before the other characters, or the one in "&lt;" would be
  // escaped again and show up as "&amp;lt;".
  EXPECT_NE(html.find("?q=&lt;script&gt;alert(1)&lt;/script&gt;&amp;a=&#39;&quot;"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("Host &lt;b&gt;x&lt;/b&gt; &amp; co"), std::string::npos) << html;
}

TEST(RetryPage, StatusLinesNameTheOutageStatuses) {
  EXPECT_EQ(status_line(502), "502 Bad Gateway");
  EXPECT_EQ(status_line(503), "503 Service Unavailable");
  EXPECT_EQ(status_line(504), "504 Gateway Timeout");
  // A status outside the three outage ones comes back as the bare number, without a reason phrase.
  EXPECT_EQ(status_line(500), "500");
}

}  // namespace
}  // namespace vask::core
