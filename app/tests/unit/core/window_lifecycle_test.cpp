// SPDX-License-Identifier: MIT
// Window checks, the close and destroy flows and the exit decision, without a toolkit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "shell/core/app_manager.h"
#include "shell/core/lifecycle.h"

namespace vask::core {
namespace {

// A description that passes the window checks as it stands, so a test changes just the field it
// wants refused.
WindowDescription main_window(std::string url = "https://ops.example/") {
  WindowDescription d;
  d.label = "main";
  d.url = std::move(url);
  d.title = "VASK ops";
  return d;
}

TEST(WindowChecks, LabelsSchemesAndDuplicates) {
  AppManager manager(std::make_shared<ApplicationContext>());
  EXPECT_TRUE(manager.check_new_window(main_window()).has_value());

  // The space is what makes this label invalid. The result is asserted to be empty first, because
  // error() may be read only when there is no value.
  auto bad_label = main_window();
  bad_label.label = "main window";
  ASSERT_FALSE(manager.check_new_window(bad_label));
  EXPECT_EQ(manager.check_new_window(bad_label).error().kind(), ShellErrorKind::InvalidLabel);
  // Letters, digits and the characters - / : _ pass. The empty label, a space, a dot and a letter
  // outside ASCII are refused.
  for (const char* ok : {"main", "a-b/c:d_e", "X9"}) EXPECT_TRUE(is_valid_label(ok)) << ok;
  for (const char* bad : {"", "a b", "a.b", "ä"}) EXPECT_FALSE(is_valid_label(bad)) << bad;

  auto data = manager.check_new_window(main_window("data:text/html,hi"));
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().display(),
            "invalid window url: data URLs are not supported without the `webview-data-url` "
            "feature.");

  // Window and web view labels are checked separately. The window "main" is removed again so that
  // its label is free, then a web view "main" is registered under a window "other", and the same
  // description is now refused because of the web view.
  manager.add_window("main");
  EXPECT_EQ(manager.check_new_window(main_window()).error().display(),
            "a window with label `main` already exists");
  manager.remove_window("main");
  manager.add_webview("main", "other");
  EXPECT_EQ(manager.check_new_window(main_window()).error().display(),
            "a webview with label `main` already exists");
}

// The kind decides what display() puts before the message: Runtime and SetupHook add a prefix,
// InvalidUrl adds none, which is why "empty host" reads differently for two kinds. diagnostic()
// wraps the display text, prefix included, and escapes quotes and line breaks.
TEST(ShellErrors, DisplayAndDiagnosticForms) {
  EXPECT_EQ(ShellError(ShellErrorKind::Runtime, "failed to create window").display(),
            "runtime error: failed to create window");
  EXPECT_EQ(ShellError(ShellErrorKind::InvalidUrl, "empty host").display(), "empty host");
  EXPECT_EQ(ShellError(ShellErrorKind::SetupHook, "empty host").display(),
            "error encountered during setup hook: empty host");
  EXPECT_EQ(ShellError(ShellErrorKind::Runtime, "a \"quoted\"\nline").diagnostic(),
            "Runtime { message: \"runtime error: a \\\"quoted\\\"\\nline\" }");
}

// A manager with one window "main" and its web view, and a recording run callback.
class LifecycleTest : public ::testing::Test {
 protected:
  // The window is attached in the body, when the members that on_event touches have been
  // constructed; events and the flags are declared after lifecycle and do not exist yet while it
  // is being built.
  LifecycleTest()
      : manager(std::make_shared<ApplicationContext>()),
        lifecycle(manager, Lifecycle::Hooks{[this](const RunEvent& e) { on_event(e); }}) {
    manager.add_window("main");
    manager.add_webview("main", "main");
    lifecycle.attach_window("main");
  }

  // Writes each event of interest to the log as a short word and gives the answer the test has
  // chosen. Other kinds of event pass without a trace.
  void on_event(const RunEvent& e) {
    if (auto* w = std::get_if<WindowEvent>(&e)) {
      events.push_back(w->kind == WindowEvent::Kind::CloseRequested ? "close-requested"
                                                                    : "destroyed");
      // An event may come without a close request, hence the null checks. The request is kept
      // beyond the callback so that a test can still answer it when the decision has been made.
      if (w->close_request) last_close = w->close_request;
      // The answer is given inside the callback, before request_close() returns its decision.
      if (prevent_close && w->close_request) w->close_request->prevent();
    } else if (auto* x = std::get_if<ExitRequestedEvent>(&e)) {
      events.push_back("exit-requested");
      if (prevent_exit) x->request.prevent();
      last_exit_slot = x->request.reply;
    } else if (std::holds_alternative<ExitEvent>(e)) {
      events.push_back("exit");
    }
  }

  // The manager stays above lifecycle: members are built in this order and destroyed in reverse,
  // and lifecycle is handed the manager when it is built.
  AppManager manager;
  Lifecycle lifecycle;
  std::vector<std::string> events;
  bool prevent_close = false;
  bool prevent_exit = false;
  std::shared_ptr<const CloseRequest> last_close;
  std::shared_ptr<ReplySlot> last_exit_slot;
};

// Without a toolkit, request_close() just says whether the window may go, and the test reports the
// destruction itself. That report takes the window and its web view out of the manager and, as no
// window is left, asks for the exit. The mode then holds code 0, but "exit" and the cleanup wait
// for finish().
TEST_F(LifecycleTest, CloseWithoutPreventDestroysAndLastWindowExitsWithZero) {
  EXPECT_TRUE(lifecycle.request_close("main"));
  lifecycle.window_destroyed("main");
  EXPECT_THAT(events, ::testing::ElementsAre("close-requested", "destroyed", "exit-requested"));
  EXPECT_EQ(manager.window_count(), 0u);
  EXPECT_EQ(manager.webview("main"), nullptr);
  ASSERT_TRUE(lifecycle.mode().is_exit());
  EXPECT_EQ(lifecycle.mode().exit_code, 0);
  lifecycle.finish();
  EXPECT_EQ(events.back(), "exit");
  EXPECT_TRUE(manager.cleaned_up());
}

TEST_F(LifecycleTest, PreventedCloseKeepsTheWindow) {
  prevent_close = true;
  EXPECT_FALSE(lifecycle.request_close("main"));
  EXPECT_EQ(manager.window_count(), 1u);
}

// The slot is a one-time answer: request_close() has already read it, so a later prevent() changes
// neither the decision nor what a second read gives, which is false.
TEST_F(LifecycleTest, PreventPostedAfterTheReadHasNoEffect) {
  EXPECT_TRUE(lifecycle.request_close("main"));
  ASSERT_NE(last_close, nullptr);
  last_close->prevent();  // too late: the slot was read once already
  EXPECT_FALSE(last_close->reply->read_once());
}

// A page listener alone is enough to hold the window back; prevent_close stays false here, so the
// run callback has no part in it.
TEST_F(LifecycleTest, PageThatListensForCloseRequestsPreventsIt) {
  manager.webview("main")->page_listeners.insert("vask://close-requested");
  EXPECT_FALSE(lifecycle.request_close("main"));
}

// With the window's close listeners cleared nobody is left to object, and the close must go ahead
// rather than wait for an answer or be refused.
TEST_F(LifecycleTest, ListenerGoneCountsAsNotPrevented) {
  manager.window("main")->close_listeners.clear();
  EXPECT_TRUE(lifecycle.request_close("main"));
}

// The last window is gone, yet the prevented request leaves the mode as it was, so a program may
// go on without windows.
TEST_F(LifecycleTest, PreventedExitKeepsTheLoopRunning) {
  prevent_exit = true;
  lifecycle.window_destroyed("main");
  EXPECT_FALSE(lifecycle.mode().is_exit());
}

// The window "main" still exists here. finish() sends no close or destroy event for it, and the
// second call adds no second "exit".
TEST_F(LifecycleTest, QuitRunsExitAndCleanupOnceWithoutCloseOrDestroy) {
  lifecycle.finish();
  lifecycle.finish();
  EXPECT_THAT(events, ::testing::ElementsAre("exit"));
  EXPECT_TRUE(manager.cleaned_up());
}

// The bridge reads a web view's window under the window lock; changes to that mapping wait for
// it. (While the lock is held a writer cannot finish, so the bounded wait cannot fail wrongly.)
TEST(WindowLock, WebViewMappingChangesWaitForIt) {
  AppManager manager(std::make_shared<ApplicationContext>());
  // The order counts: the first writer adds the web view that the second one forgets, which is why
  // the lookup at the end finds none.
  const std::function<void()> writers[] = {[&] { manager.add_webview("main", "main"); },
                                           [&] { manager.forget_webviews_of("main"); }};
  for (const auto& write : writers) {
    std::unique_lock held(manager.window_lock());
    // The async policy forces a thread of its own. A deferred task would run only when waited for
    // without a limit, and wait_for() would report deferred instead of timeout.
    auto written = std::async(std::launch::async, write);
    EXPECT_EQ(written.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Released before the second wait, as the writer needs the lock to finish. The future's
    // destructor also waits for the writer, and it runs before that of the lock, so a lock still
    // held there would block the test for good.
    held.unlock();
    EXPECT_EQ(written.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
  EXPECT_EQ(manager.webview("main"), nullptr);
}

}  // namespace
}  // namespace vask::core

#include "shell/core/fullscreen.h"

namespace vask::core {
namespace {

// The first argument of update() is full screen, the second maximised. Going in with (true, true)
// after (false, true) remembers the maximised state; coming out with (false, false) shows that it
// was lost, so the tracker asks for it to be restored.
TEST(Fullscreen, LeavingRestoresAMaximisedWindow) {
  FullscreenTracker t;
  t.update(false, true);  // maximised before
  auto enter = t.update(true, true);
  EXPECT_TRUE(enter.entered);
  EXPECT_EQ(t.state(), FullscreenTracker::State::Native);
  EXPECT_TRUE(t.was_maximized());
  auto leave = t.update(false, false);
  EXPECT_TRUE(leave.left);
  EXPECT_TRUE(leave.restore_maximized);
  EXPECT_EQ(t.state(), FullscreenTracker::State::None);
}

// A restore needs both conditions: maximised before full screen and not maximised on leaving. The
// first tracker fails the former, the second fails the latter.
TEST(Fullscreen, NoRestoreWhenNotMaximisedBeforeOrAlreadyBack) {
  FullscreenTracker plain;
  plain.update(false, false);
  plain.update(true, false);
  EXPECT_FALSE(plain.update(false, false).restore_maximized);

  FullscreenTracker back;
  back.update(false, true);
  back.update(true, false);
  // The window manager re-maximised it by itself.
  EXPECT_FALSE(back.update(false, true).restore_maximized);
  // Repeated reports while in the same state change nothing.
  EXPECT_FALSE(back.update(false, true).left);
}

// The starting theme counts as already reported, so a first update with the same value is no
// change.
TEST(ThemeChanges, ReportedOnlyOnARealChange) {
  ThemeTracker<Theme> t(Theme::Light);
  EXPECT_FALSE(t.update(Theme::Light));
  EXPECT_TRUE(t.update(Theme::Dark));
  EXPECT_FALSE(t.update(Theme::Dark));
  EXPECT_TRUE(t.update(Theme::Light));
}

}  // namespace
}  // namespace vask::core
