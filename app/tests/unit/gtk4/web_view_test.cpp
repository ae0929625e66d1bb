// SPDX-License-Identifier: MIT
// The GTK 4 web view against the real engine, in this process, on a private X display: pages
// come from the test's own scheme handler, results come back over the "ipc" message channel.
#include "shell/gtk4/web_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "shell/bridge/page_scripts.h"
#include "shell/core/main_thread.h"

namespace vask::gtk4 {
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
    char pattern[] = "/tmp/vask-gtk4-test-XXXXXX";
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
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("VASK_OPS_AUTOMATION");
    if (std::system("bwrap --ro-bind / / --dev /dev --proc /proc true >/dev/null 2>&1") != 0)
      setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);  // this test process only
    g_log_set_writer_func(write_log, nullptr, nullptr);
    if (!start_xvfb()) return;
    core::record_main_thread();
    if (!gtk_init_check()) return fail("GTK cannot open the private display");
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
        "gtk4_tests: stopped by the fatal message below, in %s%s%s; the X server's log is %s\n",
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
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
    drain();
    // The engine may let go of a view on a later pass of the loop.
    run_until([&] { return freed_.all_freed(); }, std::chrono::seconds(5));
    freed_.expect_all_freed();
  }

  void create(std::string url, std::function<void(WebViewOptions&)> adjust = {}) {
    WebViewOptions options;
    options.label = "main-test";
    options.url = std::move(url);
    options.identifier = "org.vask.gtk4-tests";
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
    window_ = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
    gtk_window_set_child(GTK_WINDOW(window_), view_->widget());
    gtk_window_present(GTK_WINDOW(window_));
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

}  // namespace
}  // namespace vask::gtk4
