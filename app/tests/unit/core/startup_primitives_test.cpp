// SPDX-License-Identifier: MIT
// The fatal report, the context worker thread and the built-in version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <stdexcept>

#include "child_process.h"
#include "shell/core/context_worker.h"
#include "shell/core/fatal_report.h"
#include "shell/core/semantic_version.h"

namespace vask::core {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Checks the pieces that start-up leans on: the text of a fatal report, a callback run on a
// separate thread, and version parsing. Code that ends the process runs inside run_in_child, which
// hands back the exit status and the captured error output, so the test process survives and can
// compare both. The other cases call the function directly and judge its returned value.
TEST(FatalReport, HasBlankLineHeaderMessageAndHint) {
  // The same location object feeds both the report and the expected "file:line" text, so moving
  // this line does not break the test.
  auto where = std::source_location::current();
  std::string report = format_fatal_report("main", 4242, where, "something failed");
  EXPECT_THAT(report, StartsWith("\nfatal error in thread 'main' (os id 4242) at "));
  EXPECT_THAT(report,
              HasSubstr(std::string(where.file_name()) + ":" + std::to_string(where.line())));
  EXPECT_THAT(report, HasSubstr(":\nsomething failed\nhint: set VASK_OPS_BACKTRACE=1 "));
  EXPECT_EQ(report.back(), '\n');
}

TEST(FatalReport, ExitsWith101AndNamesTheMainThread) {
  // The variable is removed in the child, because a value inherited from the environment would add
  // a backtrace and fail the last check.
  auto child = testing::run_in_child([] {
    ::unsetenv(kBacktraceVariable);
    fatal_exit("Failed to setup app: boom");
  });
  EXPECT_EQ(child.exit_status, 101);
  EXPECT_THAT(child.err, StartsWith("\nfatal error in thread 'main' (os id "));
  EXPECT_THAT(child.err, HasSubstr("\nFailed to setup app: boom\nhint: "));
  EXPECT_THAT(child.err, ::testing::Not(HasSubstr("backtrace:")));
}

TEST(FatalReport, CarriesABacktraceWhenAskedFor) {
  auto child = testing::run_in_child([] {
    ::setenv(kBacktraceVariable, "1", 1);
    fatal_exit("with frames");
  });
  EXPECT_EQ(child.exit_status, 101);
  EXPECT_THAT(child.err, HasSubstr("\nbacktrace:\n"));
  // At least a few frames follow the heading.
  auto frames = child.err.substr(child.err.find("backtrace:\n"));
  // The heading's own newline is counted too, so 3 means the heading and at least two more lines.
  EXPECT_GE(std::count(frames.begin(), frames.end(), '\n'), 3);
}

TEST(ContextWorker, RunsOnItsOwnThreadWithTheRequestedStack) {
  pthread_t caller = pthread_self();
  bool other_thread = false;
  std::size_t stack = 0;
  std::string name;
  // The callback writes to locals of this frame by reference, so the test relies on the call not
  // returning before the worker has ended.
  auto outcome = run_on_worker_thread(kContextWorkerName, kContextWorkerStackSize, [&] {
    other_thread = !pthread_equal(caller, pthread_self());
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    name = current_thread_name();
  });
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, WorkerOutcome::Completed);
  EXPECT_TRUE(other_thread);
  // A lower bound of 8 MiB: a larger stack passes as well.
  EXPECT_GE(stack, std::size_t{8388608});
  EXPECT_EQ(name, kContextWorkerName);
}

TEST(ContextWorker, ThreadCreationFailureIsAnOsError) {
  // No machine can map a stack of this size.
  auto outcome = run_on_worker_thread("too big", std::size_t{1} << 62, [] {});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_NE(outcome.error().code, 0);
  EXPECT_THAT(outcome.error().diagnostic(), MatchesRegex(".+ \\(os error [0-9]+\\)"));
}

TEST(ContextWorker, AFailingWorkerWritesItsOwnReport) {
  auto child = testing::run_in_child([] {
    auto outcome = run_on_worker_thread(kContextWorkerName, kContextWorkerStackSize,
                                        [] { throw std::runtime_error("bad version"); });
    // Status 7 stands for a worker that ran and failed, 1 for any other result. The outcome is
    // tested before it is dereferenced, since it may hold an error instead.
    std::_Exit(outcome && *outcome == WorkerOutcome::Failed ? 7 : 1);
  });
  EXPECT_EQ(child.exit_status, 7);
  EXPECT_THAT(child.err,
              HasSubstr("fatal error in thread 'generated application context builder' (os id "));
  EXPECT_THAT(child.err, HasSubstr("\nbad version\n"));
}

struct VersionCase {
  const char* text;
  bool valid;
};

TEST(SemanticVersion, ParsesAndFormatsBack) {
  // Accepted texts must also format back to the same characters. The last row is 2^64, one more
  // than a 64-bit unsigned number can hold, so it must be refused and not wrap round to 0.
  const VersionCase cases[] = {
      {"0.1.0", true},
      {"1.2.3-alpha.1", true},
      {"1.2.3+build.5", true},
      {"1.0.0-rc.1+sha.9f", true},
      {"1.2", false},
      {"01.2.3", false},
      {"1.2.3-", false},
      {"1.2.3-01", false},
      {"a.b.c", false},
      {"1.2.3.4", false},
      {"", false},
      {"18446744073709551616.0.0", false},
  };
  for (const auto& c : cases) {
    auto v = SemanticVersion::parse(c.text);
    EXPECT_EQ(v.has_value(), c.valid) << c.text;
    if (v) {
      EXPECT_EQ(v->to_string(), c.text);
    }
  }
  auto v = SemanticVersion::parse("0.1.0");
  // Stops the test here on a failed parse, since the lines below dereference the result.
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 1u);
  EXPECT_EQ(v->patch, 0u);
  EXPECT_TRUE(v->pre_release.empty());
  EXPECT_TRUE(v->build.empty());
}

}  // namespace
}  // namespace vask::core
