// SPDX-License-Identifier: MIT
#include "shell/glib/scheme_request.h"

#include <gtest/gtest.h>

#include <limits>

#include "shell/gtk/drag_interception.h"

namespace vask::gtk {
namespace {

// One row of the table below: url, method and headers go to is_buildable_request together, and
// what only labels a failure.
struct BuildCase {
  const char* what;
  std::string url;
  std::string method;
  core::HttpHeaders headers;
  bool buildable;
};

// Each refused row has a single bad part among valid ones, so a failure points at one rule. The
// line break row matters most: written out as it is, its value would end the field and start a
// second header, X-B.
TEST(SchemeRequest, OnlyCarriableRequestsAreBuilt) {
  const BuildCase cases[] = {
      {"plain GET", "vask://localhost/index.html", "GET", {}, true},
      {"POST with headers",
       "ipc://localhost/cmd",
       "POST",
       {{"Content-Type", "application/json"}, {"Vask-Callback", "12"}},
       true},
      {"tab and space in a value", "vask://localhost/", "GET", {{"X-A", "a\tb c"}}, true},
      {"empty value", "vask://localhost/", "GET", {{"X-A", ""}}, true},
      {"percent escapes stay", "vask://localhost/a%20b", "GET", {}, true},
      {"no URL", "", "GET", {}, false},
      {"relative URL", "/index.html", "GET", {}, false},
      {"space in URL", "vask://localhost/a b", "GET", {}, false},
      {"empty method", "vask://localhost/", "", {}, false},
      {"method with space", "vask://localhost/", "GE T", {}, false},
      // Bytes 0x80-0xFF are field bytes HTTP allows: the handler judges them.
      {"non-ASCII header value", "vask://localhost/", "GET", {{"X-A", "caf\xc3\xa9"}}, true},
      {"bytes 0x80 and 0xFF", "vask://localhost/", "GET", {{"X-A", "\x80\xff"}}, true},
      {"control byte in value", "vask://localhost/", "GET", {{"X-A", "a\x01"}}, false},
      {"DEL in value", "vask://localhost/", "GET", {{"X-A", "a\x7f"}}, false},
      {"line break in value", "vask://localhost/", "GET", {{"X-A", "a\r\nX-B: c"}}, false},
      {"header name with colon", "vask://localhost/", "GET", {{"X:A", "v"}}, false},
      {"empty header name", "vask://localhost/", "GET", {{"", "v"}}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glib::is_buildable_request(c.url, c.method, c.headers), c.buildable) << c.what;
}

TEST(SchemeRequest, CustomSchemeNames) {
  for (const char* name : {"vask", "ipc", "x-y.z+1"})
    EXPECT_TRUE(glib::is_custom_scheme_name(name)) << name;
  // The first four break the grammar of a scheme: empty, a leading digit, a space, a colon. The
  // lower-case ones after them are well formed but already have a meaning of their own on the web,
  // so they are refused too.
  for (const char* name : {"", "1abc", "va sk", "vask:", "HTTPS", "http", "file", "blob", "data"})
    EXPECT_FALSE(glib::is_custom_scheme_name(name)) << name;
}

// Two fields are put before the response's own two, which keep their order and spelling. The type
// therefore appears twice, as fields[0] and again as fields[3].
TEST(SchemeRequest, AnswerFieldsPutTypeAndLengthFirst) {
  core::HttpResponse response;
  response.headers = {{"Vask-Response", "ok"}, {"Content-Type", "text/plain"}};
  response.body = {'a', 'b', 'c'};
  core::HttpHeaders fields = glib::response_header_fields(response);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "content-type");
  EXPECT_EQ(fields[0].value, "text/plain");
  EXPECT_EQ(fields[1].name, "content-length");
  EXPECT_EQ(fields[1].value, "3");
  EXPECT_EQ(fields[2].name, "Vask-Response");
  EXPECT_EQ(fields[3].name, "Content-Type");

  // With no Content-Type given, none is made up, but the length is still stated, as 0.
  core::HttpResponse empty;
  fields = glib::response_header_fields(empty);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "content-length");
  EXPECT_EQ(fields[0].value, "0");
}

// Converting a double that int32 cannot hold is undefined in C++, so the value must be limited
// before the cast. In range, the fraction is cut off: 10.7 gives 10.
TEST(DragInterception, PositionsSaturateToInt32) {
  constexpr auto max = std::numeric_limits<std::int32_t>::max();
  constexpr auto min = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(drag_position(10.7, 20.2).x, 10);
  EXPECT_EQ(drag_position(10.7, 20.2).y, 20);
  EXPECT_EQ(drag_position(1e12, -1e12).x, max);
  EXPECT_EQ(drag_position(1e12, -1e12).y, min);
  // NaN compares false with both limits, so limiting the range alone would let it through to the
  // cast.
  EXPECT_EQ(drag_position(std::numeric_limits<double>::quiet_NaN(), 0).x, 0);
}

// The list ends at a null pointer, as GLib string arrays do. Entries that are not file URIs are
// skipped without losing those after them, and escapes become raw bytes: %C3%A9 turns into the two
// bytes of one UTF-8 letter.
TEST(DragInterception, OnlyLocalFilesBecomePaths) {
  const char* uris[] = {"file:///tmp/a%20b.txt", "https://example.org/x", "file:///home/u/%C3%A9",
                        "not a uri", nullptr};
  auto paths = paths_from_uris(uris);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], "/tmp/a b.txt");
  EXPECT_EQ(paths[1], "/home/u/\xc3\xa9");
  EXPECT_TRUE(paths_from_uris(nullptr).empty());
}

}  // namespace
}  // namespace vask::gtk
