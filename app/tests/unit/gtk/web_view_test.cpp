// SPDX-License-Identifier: MIT
// The web view against the real engine, in this process, on a private X display: pages come
// from the test's own scheme handler, results come back over the "ipc" message channel.
#include "shell/gtk/web_view.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "shell/bridge/page_scripts.h"
#include "shell/core/main_thread.h"

namespace vask::gtk {
namespace {

namespace fs = std::filesystem;

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                           gpointer data);

// A private Xvfb and fresh user directories for the whole program; the engine reads both once.
class EngineEnvironment : public ::testing::Environment {
 public:
  static inline bool ready = false;
  static inline std::string why_not;
  static inline std::string xvfb_log;

  void SetUp() override {
    char pattern[] = "/tmp/vask-gtk-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return fail("no temporary directory");
    root_ = pattern;
    for (const char* d : {"home", "data", "cache", "config"}) fs::create_directories(root_ / d);
    fs::create_directories(root_ / "run");
    chmod((root_ / "run").c_str(), 0700);
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(), 1);
    setenv("GTK_A11Y", "none", 1);
    unsetenv("VASK_OPS_AUTOMATION");
    if (std::system("bwrap --ro-bind / / --dev /dev --proc /proc true >/dev/null 2>&1") != 0)
      setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);  // this test process only
    g_log_set_writer_func(write_log, nullptr, nullptr);
    if (!start_xvfb()) return;
    core::record_main_thread();
    if (!gtk_init_check(nullptr, nullptr)) return fail("GTK cannot open the private display");
    ready = true;
  }

  void TearDown() override {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    if (!root_.empty()) remove_tree(root_);
  }

  // The engine's own processes may still be deleting files under the data directory, so a file
  // can vanish between being listed and being removed: go again until the tree is gone.
  static void remove_tree(const fs::path& root) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::error_code error;
      fs::remove_all(root, error);
      if (!error) return;
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "could not remove " << root << ": " << error.message();
        return;
      }
      std::this_thread::yield();
    }
  }

 private:
  void fail(std::string reason) { why_not = std::move(reason); }

  // The server's output goes to its log: holding the test's output open, a server left behind
  // by a program that died kept CTest waiting for ever. It also ends with this program.
  bool start_xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return fail("no pipe"), false;
    xvfb_log = (root_ / "xvfb.log").string();
    const pid_t parent = getpid();
    xvfb_ = fork();
    if (xvfb_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      int devnull = open("/dev/null", O_RDONLY);
      int log = open(xvfb_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (devnull < 0 || log < 0) _exit(127);
      dup2(devnull, 0);
      dup2(log, 1);
      dup2(log, 2);
      dup2(fds[1], 3);
      close_range(4, ~0U, 0);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return fail("Xvfb did not start (is it installed?)"), false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }

  fs::path root_;
  pid_t xvfb_ = -1;
};

// A fatal message aborts the program without a word from GoogleTest: say which test ran, and
// keep the private X server's log (a dead server ends the program the same way).
GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                           gpointer data) {
  if ((level & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR)) != 0) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(
        stderr,
        "gtk_tests: stopped by the fatal message below, in %s%s%s; the X server's log is %s\n",
        test != nullptr ? test->test_suite_name() : "the set-up", test != nullptr ? "." : "",
        test != nullptr ? test->name() : "", EngineEnvironment::xvfb_log.c_str());
  }
  return g_log_writer_default(level, fields, count, data);
}

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

core::Bytes bytes_of(std::string_view text) { return core::Bytes(text.begin(), text.end()); }

struct Recorded {
  std::string label;
  core::HttpRequest request;
  std::size_t body_size = 0;
  std::string body;
};

// Objects a test made that must be gone once it ends, as the engine's own tests check. A weak
// pointer would be cleared when a widget is destroyed even if a reference keeps it, so each
// object carries a mark that only its finalisation frees.
class FreedAtEnd {
 public:
  FreedAtEnd() = default;
  FreedAtEnd(const FreedAtEnd&) = delete;
  FreedAtEnd& operator=(const FreedAtEnd&) = delete;
  ~FreedAtEnd() {
    for (auto& w : watched_)
      if (w.object != nullptr) g_object_steal_data(G_OBJECT(w.object), kMark);
  }

  void watch(gpointer object, std::string what) {
    auto& w = watched_.emplace_back(Watched{object, std::move(what)});
    g_object_set_data_full(G_OBJECT(object), kMark, &w.object,
                           [](gpointer slot) { *static_cast<gpointer*>(slot) = nullptr; });
  }
  bool all_freed() const {
    return std::ranges::all_of(watched_, [](const Watched& w) { return w.object == nullptr; });
  }
  void expect_all_freed() const {
    for (const auto& w : watched_) EXPECT_EQ(w.object, nullptr) << w.what << " outlived the test";
  }

 private:
  static constexpr const char* kMark = "vask-test-freed-at-end";
  struct Watched {
    gpointer object;  // cleared when the object is finalised
    std::string what;
  };
  std::list<Watched> watched_;  // the marks point into it: its elements must not move
};

// One window with one web view whose "vask" scheme serves the pages of the test. When the test
// ends, the web views it made, their content managers and settings and its windows must have
// been freed (the process's one web context lives on by design).
class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EngineEnvironment::ready) GTEST_SKIP() << EngineEnvironment::why_not;
  }
  void TearDown() override {
    view_.reset();
    if (window_ != nullptr) gtk_widget_destroy(window_);
    drain();
    // The engine may let go of a view on a later pass of the loop.
    run_until([&] { return freed_.all_freed(); }, std::chrono::seconds(5));
    freed_.expect_all_freed();
  }

  void create(std::string url, std::function<void(WebViewOptions&)> adjust = {}) {
    WebViewOptions options;
    options.label = "main-test";
    options.url = std::move(url);
    options.identifier = "org.vask.gtk-tests";
    options.message_relay_script = bridge::message_relay_script();
    options.document_start_scripts = {bridge::render_page_scripts({}).front()};
    options.schemes.push_back(
        {"vask", [this](std::string_view label, core::HttpRequest request, core::Responder r) {
           serve(label, std::move(request), std::move(r));
         }});
    options.on_script_message = [this](std::string_view frame_url, std::string_view text) {
      messages_.push_back({std::string(frame_url), std::string(text)});
    };
    options.on_page_load = [this](PageLoadEvent event, std::string_view) {
      if (event == PageLoadEvent::Finished) ++loads_finished_;
    };
    if (adjust) adjust(options);
    auto made = WebView::create(std::move(options));
    ASSERT_TRUE(made.has_value()) << made.error();
    view_ = std::move(*made);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
    gtk_container_add(GTK_CONTAINER(window_), view_->widget());
    gtk_widget_show_all(window_);
    WebKitWebView* view = view_->web_view();
    freed_.watch(view, "the web view");
    freed_.watch(webkit_web_view_get_user_content_manager(view), "the web view's content manager");
    freed_.watch(webkit_web_view_get_settings(view), "the web view's settings");
    freed_.watch(window_, "the test's window");
  }

  virtual void serve(std::string_view label, core::HttpRequest request, core::Responder respond) {
    Recorded record{std::string(label), request, 0, {}};
    std::string path = request.url.substr(0, request.url.find('?'));
    if (path == "vask://localhost/echo") {
      core::Bytes body = request.body();
      record.body_size = body.size();
      record.body.assign(body.begin(), body.begin() + std::min<std::size_t>(body.size(), 64));
    }
    recorded_.push_back(std::move(record));
    auto page = pages_.find(path);
    core::HttpResponse response;
    if (page == pages_.end()) {
      response.status = 200;
      response.headers = {{"Content-Type", "text/plain"}, {"Vask-Response", "echo"}};
      response.body = bytes_of("answered from a worker");
      // Answers may come from any thread.
      std::thread([respond, response] { respond(response); }).join();
      return;
    }
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    response.body = bytes_of(page->second);
    respond(std::move(response));
  }

  // Runs the loop until done() holds; false after the timeout.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::seconds timeout = std::chrono::seconds(20)) {
    bool timed_out = false;
    guint timer = g_timeout_add(
        static_cast<guint>(std::chrono::milliseconds(timeout).count()),
        [](gpointer p) -> gboolean {
          *static_cast<bool*>(p) = true;
          return G_SOURCE_REMOVE;
        },
        &timed_out);
    while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
    if (!timed_out) g_source_remove(timer);
    return done();
  }

  // Runs what is already queued in the loop, then returns.
  void drain() {
    bool reached = false;
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer p) -> gboolean {
          *static_cast<bool*>(p) = true;
          return G_SOURCE_REMOVE;
        },
        &reached, nullptr);
    while (!reached) g_main_context_iteration(nullptr, TRUE);
  }

  bool wait_message(std::size_t count = 1) {
    return run_until([&] { return messages_.size() >= count; });
  }

  std::map<std::string, std::string> pages_;
  std::vector<Recorded> recorded_;
  std::vector<std::pair<std::string, std::string>> messages_;
  int loads_finished_ = 0;
  std::unique_ptr<WebView> view_;
  GtkWidget* window_ = nullptr;
  FreedAtEnd freed_;
};

TEST_F(WebViewTest, ScriptsQueuedBeforeTheFirstCommitRunAfterItInOrder) {
  pages_["vask://localhost/page"] = "<!doctype html><p>page</p>";
  create("vask://localhost/page");
  view_->evaluate_script("window.__order = (window.__order || []).concat('first');");
  view_->evaluate_script("window.__order = (window.__order || []).concat('second');");
  ASSERT_TRUE(run_until([&] { return loads_finished_ > 0; }));
  view_->evaluate_script("window.__order = (window.__order || []).concat('later');");
  view_->evaluate_script("window.ipc.postMessage(JSON.stringify(window.__order));");
  ASSERT_TRUE(wait_message());
  EXPECT_EQ(messages_[0].second, R"(["first","second","later"])");
  EXPECT_EQ(messages_[0].first, "vask://localhost/page");
}

TEST_F(WebViewTest, AboutBlankIsLoadedAsAnyOtherTarget) {
  create("about:blank");
  ASSERT_TRUE(run_until([&] { return loads_finished_ >= 1; })) << "about:blank never finished";
  EXPECT_STREQ(webkit_web_view_get_uri(view_->web_view()), "about:blank");
}

TEST_F(WebViewTest, SchemeRequestsCarryLabelMethodUndecodedUrlHeadersAndBody) {
  pages_["vask://localhost/page"] = R"(<!doctype html><script>
    fetch('vask://localhost/echo?q=%41%20b', {method: 'PUT', headers: {'X-Probe': 'one two'},
                                             body: 'hello body'})
      .then(r => r.text().then(t => ipc.postMessage(JSON.stringify(
          [r.status, r.headers.get('content-type'), r.headers.get('vask-response'), t]))))
      .catch(e => ipc.postMessage('failed ' + e));
  </script>)";
  create("vask://localhost/page");
  ASSERT_TRUE(wait_message());
  EXPECT_EQ(messages_[0].second, R"([200,"text/plain","echo","answered from a worker"])");
  ASSERT_EQ(recorded_.size(), 2u);
  const Recorded& echo = recorded_[1];
  EXPECT_EQ(echo.label, "main-test");
  EXPECT_EQ(echo.request.method, "PUT");
  EXPECT_EQ(echo.request.url, "vask://localhost/echo?q=%41%20b");
  auto probe = core::find_header(echo.request.headers, "X-Probe");
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(*probe, "one two");
  EXPECT_EQ(echo.body, "hello body");
}

TEST_F(WebViewTest, HugeBodyIsReadWhole) {
  pages_["vask://localhost/page"] = R"(<!doctype html><script>
    fetch('vask://localhost/echo', {method: 'POST', body: 'x'.repeat(8 * 1024 * 1024)})
      .then(r => ipc.postMessage(String(r.status)), e => ipc.postMessage('failed ' + e));
  </script>)";
  create("vask://localhost/page");
  ASSERT_TRUE(wait_message());
  EXPECT_EQ(messages_[0].second, "200");
  ASSERT_EQ(recorded_.size(), 2u);
  EXPECT_EQ(recorded_[1].body_size, 8u * 1024 * 1024);
}

// Reading a Blob, File or Blob-in-FormData body through the engine crashes the process, so the
// glue never reads a body on its own: only a handler that asks does.
TEST_F(WebViewTest, BodiesAreReadOnlyWhenTheHandlerAsks) {
  pages_["vask://localhost/page"] = R"(<!doctype html><script>
    (async () => {
      const form = new FormData();
      form.append('f', new Blob(['z']), 'f.json');
      const out = [];
      for (const body of [new Blob(['{"a":1}']), new File(['x'], 'x.txt'), form]) {
        const r = await fetch('vask://localhost/unread', {method: 'POST', body});
        out.push(r.status);
      }
      ipc.postMessage(JSON.stringify(out));
    })().catch(e => ipc.postMessage('failed ' + e));
  </script>)";
  create("vask://localhost/page");
  ASSERT_TRUE(wait_message());
  EXPECT_EQ(messages_[0].second, "[200,200,200]");
  EXPECT_EQ(recorded_.size(), 4u);
}

// Bytes 0x80-0xFF are valid in a field value: the engine sends them as they are and the handler
// answers (only values that are not HTTP get the 404, and the engine never sends those).
TEST_F(WebViewTest, HeaderBytesOutsideAsciiReachTheHandler) {
  pages_["vask://localhost/page"] = R"(<!doctype html><script>
    fetch('vask://localhost/echo', {headers: {'X-Bad': '\u00e9t\u00e9'}})
      .then(r => r.text().then(t => ipc.postMessage(JSON.stringify(
          [r.status, t, r.headers.get('content-type'), r.headers.get('vask-response')]))))
      .catch(e => ipc.postMessage('failed ' + e));
  </script>)";
  create("vask://localhost/page");
  ASSERT_TRUE(wait_message());
  EXPECT_EQ(messages_[0].second, R"([200,"answered from a worker","text/plain","echo"])");
  ASSERT_EQ(recorded_.size(), 2u);
  EXPECT_EQ(core::find_header(recorded_[1].request.headers, "X-Bad"),
            "\xc3\xa9t\xc3\xa9");  // as UTF-8
}

TEST_F(WebViewTest, MessagesFromFramesOtherThanTheTopAreNotPassedOn) {
  // A frame of another origin tries every way it has towards the handler.
  pages_["vask://elsewhere/frame"] = R"(<!doctype html><script>
    var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
    if (h) h.postMessage('from the frame directly');
    if (window.ipc) window.ipc.postMessage('from the frame channel');
    window.dispatchEvent(new CustomEvent('__vaskIpcRelay__', {detail: 'from the frame itself'}));
    try {
      parent.dispatchEvent(new CustomEvent('__vaskIpcRelay__', {detail: 'from the frame'}));
    } catch (e) {}
    parent.postMessage({__vaskIpcRelay__: 'from the frame by message'}, '*');
    parent.postMessage('frame done', '*');
  </script>)";
  pages_["vask://localhost/page"] = R"(<!doctype html>
    <iframe src="vask://elsewhere/frame"></iframe>
    <script>
      window.addEventListener('message', e => {
        if (e.data === 'frame done') { ipc.postMessage({not: 'text'}); ipc.postMessage('from the top'); }
      });
    </script>)";
  create("vask://localhost/page");
  ASSERT_TRUE(wait_message());
  drain();
  ASSERT_EQ(messages_.size(), 1u) << messages_.back().second;
  EXPECT_EQ(messages_[0].second, "from the top");
  EXPECT_EQ(messages_[0].first, "vask://localhost/page");
}

// Keeps the responder of every request for /slow instead of answering it.
class LateAnswerTest : public WebViewTest {
 protected:
  void serve(std::string_view label, core::HttpRequest request, core::Responder r) override {
    if (request.url == "vask://localhost/slow") {
      kept_ = std::move(r);
      asked_ = true;
      return;
    }
    WebViewTest::serve(label, std::move(request), std::move(r));
  }
  void answer_late_twice() {
    core::HttpResponse late;
    late.body = bytes_of("too late");
    std::thread([kept = kept_, late] { kept(late); }).join();
    drain();
    kept_(late);  // a second answer is ignored as well
    drain();
  }
  core::Responder kept_;
  bool asked_ = false;
};

TEST_F(LateAnswerTest, AnswerForAStoppedRequestIsDropped) {
  pages_["vask://localhost/page"] =
      R"(<!doctype html><script>fetch('vask://localhost/slow');</script>)";
  pages_["vask://localhost/next"] = "<!doctype html><script>ipc.postMessage('next')</script>";
  create("vask://localhost/page");
  ASSERT_TRUE(run_until([&] { return asked_; }));
  view_->evaluate_script("location.href = 'vask://localhost/next';");  // stops the fetch
  ASSERT_TRUE(wait_message());
  answer_late_twice();
  view_->evaluate_script("ipc.postMessage(location.href);");
  ASSERT_TRUE(wait_message(2));
  EXPECT_EQ(messages_[1].second, "vask://localhost/next");
}

TEST_F(LateAnswerTest, MessageCarriesTheSendersAddressWhileTheNextPageLoads) {
  pages_["vask://localhost/page"] = "<!doctype html><p>page</p>";
  create("vask://localhost/page");
  ASSERT_TRUE(run_until([&] { return loads_finished_ > 0; }));
  webkit_web_view_load_uri(view_->web_view(), "vask://localhost/slow");
  ASSERT_TRUE(run_until([&] { return asked_; }));
  // The view names the page being loaded; the message still comes from the one shown.
  ASSERT_STREQ(webkit_web_view_get_uri(view_->web_view()), "vask://localhost/slow");
  view_->evaluate_script("ipc.postMessage(location.href);");
  ASSERT_TRUE(wait_message());
  EXPECT_EQ(messages_[0].first, "vask://localhost/page");
  EXPECT_EQ(messages_[0].second, "vask://localhost/page");
}

TEST_F(LateAnswerTest, AnswerForADestroyedViewIsDropped) {
  pages_["vask://localhost/page"] =
      R"(<!doctype html><script>fetch('vask://localhost/slow');</script>)";
  create("vask://localhost/page");
  ASSERT_TRUE(run_until([&] { return asked_; }));
  view_.reset();
  gtk_widget_destroy(window_);
  window_ = nullptr;
  answer_late_twice();
  // The engine and the glue carry on: a new view is served as before.
  pages_["vask://localhost/fresh"] = "<!doctype html><script>ipc.postMessage('fresh')</script>";
  create("vask://localhost/fresh");
  ASSERT_TRUE(wait_message());
  EXPECT_EQ(messages_[0].second, "fresh");
}

TEST_F(WebViewTest, RefusedNavigationLeavesThePage) {
  pages_["vask://localhost/page"] = "<!doctype html><p>page</p>";
  pages_["vask://localhost/other"] = "<!doctype html><script>ipc.postMessage('other')</script>";
  std::vector<std::string> asked;
  create("vask://localhost/page", [&](WebViewOptions& options) {
    options.on_navigation = [&](std::string_view url) {
      asked.emplace_back(url);
      return url != "vask://localhost/other";
    };
  });
  ASSERT_TRUE(run_until([&] { return loads_finished_ > 0; }));
  view_->evaluate_script("location.href = 'vask://localhost/other';");
  ASSERT_TRUE(run_until([&] { return asked.size() >= 2; }));
  view_->evaluate_script("ipc.postMessage(location.href);");
  ASSERT_TRUE(wait_message());
  EXPECT_EQ(messages_[0].second, "vask://localhost/page");
  EXPECT_EQ(asked[0], "vask://localhost/page");
  EXPECT_EQ(asked[1], "vask://localhost/other");
}

// A loopback port on which nothing listens: every connection is refused.
int closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

TEST_F(WebViewTest, ServerThatCannotBeReachedIsTriedAgainAtOnceWhenTheNetworkComesBack) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
  create(url);
  std::vector<std::chrono::steady_clock::time_point> failures;
  // A hook, not a handler: the client's own handler shows its page and stops the emission.
  const guint signal = g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW);
  const gulong hook = g_signal_add_emission_hook(
      signal, 0,
      +[](GSignalInvocationHint*, guint, const GValue*, gpointer p) -> gboolean {
        static_cast<decltype(failures)*>(p)->push_back(std::chrono::steady_clock::now());
        return TRUE;
      },
      &failures, nullptr);
  struct Unhook {
    guint signal;
    gulong hook;
    ~Unhook() { g_signal_remove_emission_hook(signal, hook); }
  } unhook{signal, hook};
  // The engine's first attempt may fail before the hook above is added.
  // At most the first failure is missed: the hook above is added right after the load
  // started, and the pauses are 1 s and 2 s.
  ASSERT_TRUE(run_until([&] { return failures.size() >= 3; })) << "no retries after a pause";
  // The pause after the third failure in a row is four seconds; the system reporting the
  // network back cuts it short.
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
  const auto reported = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_until([&] { return failures.size() >= 4; }));
  EXPECT_LT(failures[3] - reported, std::chrono::seconds(2));
  // The client's own page says so, under the failed address.
  auto title = [&] {
    const char* text = webkit_web_view_get_title(view_->web_view());
    return std::string(text != nullptr ? text : "");
  };
  EXPECT_TRUE(run_until([&] { return !title().empty(); })) << "no title";
  EXPECT_EQ(title(), "The server cannot be reached");
  EXPECT_EQ(webkit_web_view_get_uri(view_->web_view()), url);
}

// Ends the engine's web processes below this one as a crash would (the sandbox's helper stays);
// the number ended.
int end_web_processes() {
  int ended = 0;
  std::vector<std::string> queue = {std::to_string(getpid())};
  while (!queue.empty()) {
    const std::string pid = queue.back();
    queue.pop_back();
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error)) {
      std::ifstream children(task.path() / "children");
      for (std::string child; children >> child;) queue.push_back(child);
    }
    if (pid == std::to_string(getpid())) continue;
    std::ifstream cmdline("/proc/" + pid + "/cmdline");
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    if (std::filesystem::path(argv0).filename() == "WebKitWebProcess" &&
        kill(std::stoi(pid), SIGKILL) == 0)
      ++ended;
  }
  return ended;
}

TEST_F(WebViewTest, APageThatKeepsCrashingIsLoadedAgainAfterAPauseAndTheClientSaysSo) {
  pages_["vask://localhost/crash"] =
      "<!doctype html><title>crash</title><script>ipc.postMessage('loaded')</script>";
  create("vask://localhost/crash");
  WebKitWebView* view = view_->web_view();
  auto title = [&] {
    const char* text = webkit_web_view_get_title(view);
    return std::string(text != nullptr ? text : "");
  };
  ASSERT_TRUE(wait_message(1));
  // The first crash: loaded again at once.
  ASSERT_GT(end_web_processes(), 0);
  ASSERT_TRUE(wait_message(2)) << "not loaded again after a crash";
  // The second, right after: the client's own page until the pause is over.
  ASSERT_GT(end_web_processes(), 0);
  const auto crashed = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_until([&] { return title() == "The page stopped working"; })) << title();
  EXPECT_STREQ(webkit_web_view_get_uri(view), "vask://localhost/crash");
  EXPECT_EQ(messages_.size(), 2u);
  ASSERT_TRUE(wait_message(3)) << "not loaded again after the pause";
  EXPECT_GE(std::chrono::steady_clock::now() - crashed, std::chrono::milliseconds(900));
  EXPECT_TRUE(run_until([&] { return title() == "crash"; })) << title();
}

// The engine's stand-in camera, so that a request gets as far as asking; then the page.
void load_with_mock_camera(WebView& view, const char* url) {
  g_object_set(webkit_web_view_get_settings(view.web_view()), "enable-mock-capture-devices", TRUE,
               nullptr);
  webkit_web_view_load_uri(view.web_view(), url);
}

// The last visible toplevel of the given type, or null.
GtkWidget* find_visible_toplevel(GType type) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_WIDGET(w->data);
  g_list_free(windows);
  return found;
}

GtkMessageDialog* find_question() {
  return GTK_MESSAGE_DIALOG(find_visible_toplevel(GTK_TYPE_MESSAGE_DIALOG));
}

TEST_F(WebViewTest, CameraRequestsAreTheUsersDecisionPerOrigin) {
  pages_["vask://localhost/page"] = R"(<!doctype html><script>
    window.ask = function () {
      navigator.mediaDevices.getUserMedia({video: true})
        .then(() => ipc.postMessage('granted'), e => ipc.postMessage(e.name));
    };
    ask();
  </script>)";
  create("about:blank");
  load_with_mock_camera(*view_, "vask://localhost/page");
  GtkMessageDialog* question = nullptr;
  ASSERT_TRUE(run_until([&] { return (question = find_question()) != nullptr; }));
  glib::GCharPtr text;
  g_object_get(question, "text", &text, nullptr);
  EXPECT_STREQ(text.get(), "Allow \u201cvask://localhost\u201d to use your camera?");
  gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_REJECT);
  ASSERT_TRUE(wait_message());
  EXPECT_EQ(messages_[0].second, "NotAllowedError");

  // The answer holds for the origin for the rest of the run: no second question.
  view_->evaluate_script("ask();");
  ASSERT_TRUE(run_until([&] { return messages_.size() >= 2 || find_question() != nullptr; }));
  EXPECT_EQ(find_question(), nullptr);
  ASSERT_TRUE(wait_message(2));
  EXPECT_EQ(messages_[1].second, "NotAllowedError");
}

TEST_F(WebViewTest, AllowedCameraRequestIsGranted) {
  pages_["vask://localhost/page"] = R"(<!doctype html><script>
    navigator.mediaDevices.getUserMedia({video: true})
      .then(() => ipc.postMessage('granted'), e => ipc.postMessage(e.name));
  </script>)";
  create("about:blank");
  load_with_mock_camera(*view_, "vask://localhost/page");
  GtkMessageDialog* question = nullptr;
  ASSERT_TRUE(run_until([&] { return (question = find_question()) != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(wait_message());
  EXPECT_EQ(messages_[0].second, "granted");
}

GtkFileChooserDialog* find_chooser() {
  return GTK_FILE_CHOOSER_DIALOG(find_visible_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG));
}

// Single and multiple file inputs, each its own test.
class FileInputTest : public WebViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FileInputTest, OpensTheSystemChooserAsThePageAsks) {
  const bool multiple = GetParam();
  pages_["vask://localhost/page"] =
      std::string("<!doctype html><input type=file ") + (multiple ? "multiple" : "") + R"(>
    <script>
      var input = document.querySelector('input');
      input.addEventListener('cancel', () => ipc.postMessage('cancel ' + input.files.length));
      input.addEventListener('change', () => ipc.postMessage('change ' + input.files.length));
    </script>)";
  create("vask://localhost/page");
  ASSERT_TRUE(run_until([&] { return loads_finished_ > 0; }));
  view_->evaluate_script("document.querySelector('input').click();");
  GtkFileChooserDialog* chooser = nullptr;
  ASSERT_TRUE(run_until([&] { return (chooser = find_chooser()) != nullptr; }));
  EXPECT_EQ(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)), multiple);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(run_until([&] { return find_chooser() == nullptr; }));
  view_->evaluate_script(
      "ipc.postMessage('files ' + document.querySelector('input').files.length);");
  ASSERT_TRUE(run_until(
      [&] { return !messages_.empty() && messages_.back().second.starts_with("files"); }));
  EXPECT_EQ(messages_.back().second, "files 0");
  for (const auto& m : messages_) EXPECT_NE(m.second.substr(0, 6), "change");
}

INSTANTIATE_TEST_SUITE_P(WebViewTest, FileInputTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "multiple" : "single";
                         });

TEST_F(WebViewTest, ChosenFileReachesThePage) {
  std::string path = std::string(g_get_home_dir()) + "/chosen.txt";
  ASSERT_TRUE(g_file_set_contents(path.c_str(), "chosen", -1, nullptr));
  pages_["vask://localhost/page"] = R"(<!doctype html><input type=file><script>
      var input = document.querySelector('input');
      input.addEventListener('change', () => ipc.postMessage(input.files[0].name));
    </script>)";
  create("vask://localhost/page");
  ASSERT_TRUE(run_until([&] { return loads_finished_ > 0; }));
  view_->evaluate_script("document.querySelector('input').click();");
  GtkFileChooserDialog* chooser = nullptr;
  ASSERT_TRUE(run_until([&] { return (chooser = find_chooser()) != nullptr; }));
  ASSERT_TRUE(gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), path.c_str()));
  ASSERT_TRUE(run_until([&] {
    glib::GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
    return chosen && path == chosen.get();
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(wait_message());
  EXPECT_EQ(messages_[0].second, "chosen.txt");
}

}  // namespace
}  // namespace vask::gtk
