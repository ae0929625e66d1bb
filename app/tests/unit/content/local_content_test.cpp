// SPDX-License-Identifier: MIT
#include "shell/content/local_content.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "config/assets/frontend_assets.h"
#include "shell/url/url.h"
#include "test_assets.h"

namespace vask::content {
namespace {

using testing::brotli;
using testing::kStartPage;
using testing::OwnedTable;
using testing::text_of;

// Requests go straight to answer_local_request, and its status, headers and body are compared with
// exact expected values; window_origin is checked on separate URL parts and on parsed URLs. The
// last tests call the handler from serve_local_content, whose answers arrive on other threads and
// are gathered by a mutex-guarded collector before anything is compared. Assets come either from
// the built-in table or from a small one whose page cannot be used, which gives the 500 answers.
// The origin passed in must come back unchanged in Access-Control-Allow-Origin.
constexpr std::string_view kOrigin = "https://ops.example.org:8443";

// Sets only the URL and the method; headers and read_body keep their defaults, so a test that
// depends on them fills them in afterwards.
core::HttpRequest get(std::string url) {
  core::HttpRequest request;
  request.url = std::move(url);
  request.method = "GET";
  return request;
}

// Keeps order and repeats, so comparing the result with a literal list also fails on an extra,
// doubled or reordered header.
std::vector<std::pair<std::string, std::string>> headers_of(const core::HttpResponse& r) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& h : r.headers) out.emplace_back(h.name, h.value);
  return out;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(AnswerLocalRequest, ServesTheStartPageWithOriginAndType) {
  const EmbeddedAssets assets = config::make_embedded_assets();
  // The type follows the extension of the path once query and fragment are cut: style.css?v=2
  // gives text/css. Extensions outside the known set, such as .png or the upper-case .HTML, give
  // text/html. In the rows off the local origin the path is style.css but the type is text/html,
  // which shows that the path was dropped and that scheme and host are matched case-sensitively.
  const std::pair<std::string, std::string> cases[] = {
      {"vask://localhost/", "text/html"},
      {"vask://localhost", "text/html"},
      {"vask://localhost/index.html", "text/html"},
      {"vask://localhost/index.html?x=1#top", "text/html"},
      {"vask://localhost/style.css?v=2", "text/css"},
      {"vask://localhost/data.json#x", "application/json"},
      {"vask://localhost/notes.txt", "text/plain"},
      {"vask://localhost/logo.png", "text/html"},
      {"vask://localhost/INDEX.HTML", "text/html"},
      {"vask://localhost/%69ndex.html", "text/html"},
      // Anything not under the local origin is answered as its root.
      {"VASK://localhost/style.css", "text/html"},
      {"vask://LOCALHOST/style.css", "text/html"},
      {"https://localhost/style.css", "text/html"},
      {"", "text/html"},
  };
  for (const auto& [url, type] : cases) {
    SCOPED_TRACE(url);
    const auto response = answer_local_request(assets, kOrigin, get(url));
    EXPECT_EQ(response.status, 200);
    // On success the origin header comes first and the type second; the 500 answers carry the two
    // in the opposite order.
    EXPECT_EQ(headers_of(response), (Headers{{"Access-Control-Allow-Origin", std::string(kOrigin)},
                                             {"Content-Type", type}}));
    // The start page is the body even where the type is text/css, because the type is taken from
    // the requested path and not from the asset that was served.
    EXPECT_EQ(text_of(response.body), kStartPage);
  }
}

TEST(AnswerLocalRequest, MethodHeadersAndBodyAreNotLookedAt) {
  const EmbeddedAssets assets = config::make_embedded_assets();
  core::HttpRequest request = get("vask://localhost/style.css");
  request.method = "DELETE";
  request.headers = {{"Accept", "image/png"}, {"Origin", "https://evil.example"}};
  // Calling the reader records a test failure, and the empty return value only satisfies the
  // signature.
  request.read_body = []() -> core::Bytes {
    ADD_FAILURE() << "the body was read";
    return {};
  };
  // The origin argument decides the header: "null" comes back as given, and the request's own
  // Origin header is not echoed.
  const auto response = answer_local_request(assets, "null", request);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(core::find_header(response.headers, "Access-Control-Allow-Origin"), "null");
  EXPECT_EQ(core::find_header(response.headers, "Content-Type"), "text/css");
}

TEST(AnswerLocalRequest, MissingAssetIs500PlainText) {
  OwnedTable owned;
  owned.add("/index.html", std::vector<std::uint8_t>(32, 0xFF));  // does not decode
  const EmbeddedAssets assets = owned.assets();
  const std::pair<std::string, std::string> cases[] = {
      {"vask://localhost/", "asset not found: index.html"},
      {"vask://localhost/style.css", "asset not found: style.css"},
      {"other://x/style.css", "asset not found: index.html"},
  };
  for (const auto& [url, body] : cases) {
    SCOPED_TRACE(url);
    const auto response = answer_local_request(assets, kOrigin, get(url));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(headers_of(response),
              (Headers{{"Content-Type", "text/plain"},
                       {"Access-Control-Allow-Origin", std::string(kOrigin)}}));
    EXPECT_EQ(text_of(response.body), body);
  }
}

TEST(AnswerLocalRequest, HookSeesRequestAndMayChangeResponse) {
  const EmbeddedAssets assets = config::make_embedded_assets();
  std::string seen_url;
  // The hook runs inside the call, after the response has been filled in, so it already sees
  // status 200 and may safely write to the captured local.
  const ResponseHook hook = [&](const core::HttpRequest& request, core::HttpResponse& response) {
    seen_url = request.url;
    EXPECT_EQ(response.status, 200);
    response.headers.push_back({"X-Extra", "1"});
  };
  const auto response = answer_local_request(assets, kOrigin, get("vask://localhost/a?b"), hook);
  // The hook gets the URL as it was sent, with the query that path lookup cuts off.
  EXPECT_EQ(seen_url, "vask://localhost/a?b");
  EXPECT_EQ(core::find_header(response.headers, "X-Extra"), "1");

  // A hook that fails becomes a 500 with its text; the request is still answered.
  const ResponseHook failing = [](const core::HttpRequest&, core::HttpResponse&) {
    throw std::runtime_error("hook failed");
  };
  const auto failed = answer_local_request(assets, kOrigin, get("vask://localhost/"), failing);
  // The exception stays inside the call and replaces the finished 200 answer: status, body and
  // type all change.
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(text_of(failed.body), "hook failed");
  EXPECT_EQ(core::find_header(failed.headers, "Content-Type"), "text/plain");
}

TEST(WindowOrigin, SchemeHostAndNonDefaultPort) {
  struct Case {
    std::string_view scheme;
    // Kept apart from the host text because a host can be present but empty, as in the file row,
    // which still gives "null".
    bool has_host;
    std::string_view host;
    // A port given here is written into the origin, so 8080 ends up as ":8080"; nullopt adds
    // nothing.
    std::optional<std::uint16_t> port;
    std::string_view origin;
  } cases[] = {
      {"https", true, "ops.example.org", std::nullopt, "https://ops.example.org"},
      {"http", true, "127.0.0.1", 8080, "http://127.0.0.1:8080"},
      {"https", true, "[::1]", 8443, "https://[::1]:8443"},
      {"data", false, "", std::nullopt, "null"},
      {"data", true, "x", std::nullopt, "null"},
      {"about", false, "", std::nullopt, "null"},
      {"file", true, "", std::nullopt, "null"},
      {"vask", true, "localhost", std::nullopt, "vask://localhost"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(window_origin(c.scheme, c.has_host, c.host, c.port), c.origin) << c.origin;
}

TEST(WindowOrigin, FromParsedUrls) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://ops.example.org/app?x#y", "https://ops.example.org"},
      {"https://ops.example.org:443/", "https://ops.example.org"},  // default port dropped
      {"HTTPS://Ops.Example.ORG:8443", "https://ops.example.org:8443"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://[::1]:9000/", "http://[::1]:9000"},
      {"https://user:pw@ops.example.org/", "https://ops.example.org"},
      {"data:text/html,<p>hi</p>", "null"},
      {"about:blank", "null"},
      {"file:///tmp/x.html", "null"},
      {"vask://localhost/", "vask://localhost"},
  };
  for (const auto& [text, origin] : cases) {
    const auto parsed = url::parse(text);
    EXPECT_TRUE(parsed) << text;
    // Skips the dereference below for a failed parse, while the remaining rows still run.
    if (!parsed) continue;
    EXPECT_EQ(window_origin(*parsed), origin) << text;
  }
}

// Collects answers delivered from worker threads.
class Answers {
 public:
  // The callback captures this object, so it must outlive every request that holds one of its
  // responders.
  core::Responder responder() {
    return core::Responder([this](core::HttpResponse response) {
      std::lock_guard lock(mutex_);
      responses_.push_back(std::move(response));
      threads_.insert(std::this_thread::get_id());
      // Notifying under the lock keeps a waiter from returning, and destroying the condition
      // variable, in the middle of this call.
      changed_.notify_all();
    });
  }
  // The predicate covers answers that arrived before the wait and spurious wake-ups. The result is
  // false if fewer than count answers are there after ten seconds; more than count also ends the
  // wait, so callers check the exact number themselves.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return responses_.size() >= count; });
  }
  // Returns a copy made under the lock, so the caller can walk it while workers may still be
  // adding answers.
  std::vector<core::HttpResponse> responses() {
    std::lock_guard lock(mutex_);
    return responses_;
  }
  std::set<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<core::HttpResponse> responses_;
  std::set<std::thread::id> threads_;
};

TEST(ServeLocalContent, AnswersEachRequestOnceOnTheWorkerPool) {
  auto assets = std::make_shared<const EmbeddedAssets>(config::make_embedded_assets());
  const auto handler = serve_local_content(assets, std::string(kOrigin));

  Answers answers;
  constexpr std::size_t kRequests = 64;
  for (std::size_t i = 0; i < kRequests; ++i) {
    // Odd indexes ask for the stylesheet and even ones for the root, which makes 32 of each among
    // 64.
    core::HttpRequest request = get(i % 2 ? "vask://localhost/style.css" : "vask://localhost/");
    // The body reader belongs to the calling thread and is never run by the handler.
    request.read_body = [] {
      ADD_FAILURE() << "the body was read";
      return core::Bytes{};
    };
    // Each request gets its own responder, and all of them feed the same collector.
    handler("main", std::move(request), answers.responder());
  }
  ASSERT_TRUE(answers.wait_for(kRequests));

  const auto responses = answers.responses();
  // Catches a request answered twice, if the surplus answer has arrived by now, since the wait
  // ends at 64 or more.
  ASSERT_EQ(responses.size(), kRequests);
  std::size_t css = 0;
  for (const auto& r : responses) {
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(text_of(r.body), kStartPage);
    EXPECT_EQ(core::find_header(r.headers, "Access-Control-Allow-Origin"), kOrigin);
    if (core::find_header(r.headers, "Content-Type") == "text/css") ++css;
  }
  // Answers may arrive in any order, so the stylesheet answers are counted instead of matched to
  // their requests.
  EXPECT_EQ(css, kRequests / 2);
  // No answer may have been delivered on the thread that called the handler.
  EXPECT_FALSE(answers.threads().contains(std::this_thread::get_id()));
}

TEST(ServeLocalContent, CorruptTableAnswers500FromTheWorker) {
  OwnedTable owned;
  owned.add("/index.html", std::vector<std::uint8_t>(8, 0x00));
  auto assets = std::make_shared<const EmbeddedAssets>(owned.assets());
  const auto handler = serve_local_content(assets, "null");

  Answers answers;
  // The query is cut before the name is reported, so missing?q appears as "missing" in the body.
  handler("main", get("vask://localhost/missing?q"), answers.responder());
  ASSERT_TRUE(answers.wait_for(1));
  const auto r = answers.responses().at(0);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(core::find_header(r.headers, "Content-Type"), "text/plain");
  EXPECT_EQ(core::find_header(r.headers, "Access-Control-Allow-Origin"), "null");
  EXPECT_EQ(text_of(r.body), "asset not found: missing");
}

}  // namespace
}  // namespace vask::content
