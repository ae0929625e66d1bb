// SPDX-License-Identifier: MIT
// Which failed loads are tried again, and when.
#include <gtest/gtest.h>

#include <chrono>

#include "shell/core/load_retry.h"

namespace vask::core {
namespace {

using namespace std::chrono_literals;
namespace e = load_errors;

// Load errors are first sorted into network failures and others, then the pause for each attempt
// number is checked, and last LoadRetry combines both. Its state depends on call order: a network
// failure stores the address and a pause, the commit that follows is the error page, and only a
// further commit counts as the page being back. A refused connection serves as the standard
// network failure.
constexpr LoadError kRefused{e::kIoDomain, e::kIoConnectionRefused};

TEST(IsNetworkFailure, CountsUnreachableServersOnly) {
  struct Case {
    LoadError error;
    bool network;
  };
  const Case cases[] = {
      {{e::kIoDomain, e::kIoConnectionRefused}, true},
      {{e::kIoDomain, e::kIoConnectionClosed}, true},  // reset by the peer
      {{e::kIoDomain, e::kIoTimedOut}, true},
      {{e::kIoDomain, e::kIoHostUnreachable}, true},
      {{e::kIoDomain, e::kIoNetworkUnreachable}, true},
      {{e::kIoDomain, e::kIoHostNotFound}, true},
      {{e::kIoDomain, e::kIoPartialInput}, true},
      {{e::kIoDomain, e::kIoProxyFailed}, true},
      {{e::kIoDomain, e::kIoNotConnected}, true},
      {{e::kResolverDomain, e::kResolverNotFound}, true},
      {{e::kResolverDomain, e::kResolverTemporaryFailure}, true},
      {{e::kWebKitNetworkDomain, e::kWebKitTransport}, true},
      {{e::kIoDomain, 19}, false},  // cancelled
      {{e::kIoDomain, 0}, false},   // failed, no reason given
      {{e::kResolverDomain, 2}, false},
      {{e::kWebKitNetworkDomain, e::kWebKitCancelled}, false},
      {{e::kWebKitNetworkDomain, 301}, false},  // unknown protocol
      {{e::kWebKitPolicyDomain, e::kWebKitInterruptedByPolicyChange}, false},
      {{"g-tls-error-quark", 3}, false},
      {{"soup-session-error-quark", 0}, false},
      {{"", e::kIoConnectionRefused}, false},
      // A truncated response is; headers over the HTTP library's limit, reported with the
      // same code, are not: the server answered and will answer the same again.
      {{e::kIoDomain, e::kIoPartialInput, "Connection terminated unexpectedly"}, true},
      {{e::kIoDomain, e::kIoPartialInput, kHeadersTooLargeText}, false},
      {{e::kIoDomain, e::kIoConnectionClosed, kHeadersTooLargeText}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_network_failure(c.error), c.network) << c.error.domain << " " << c.error.code;
}

TEST(RetryPause, DoublesFromOneSecondUpToTheCap) {
  // Attempt 0 is treated like attempt 1, so a pause is never shorter than a second here.
  EXPECT_EQ(retry_pause(0), 1s);
  EXPECT_EQ(retry_pause(1), 1s);
  EXPECT_EQ(retry_pause(2), 2s);
  EXPECT_EQ(retry_pause(3), 4s);
  EXPECT_EQ(retry_pause(4), 8s);
  EXPECT_EQ(retry_pause(5), 16s);
  EXPECT_EQ(retry_pause(6), kLongestRetryPause);
  EXPECT_EQ(retry_pause(1000), kLongestRetryPause);
  // The largest unsigned count must still give the cap, so the doubling may not overflow or wrap
  // to a short pause.
  EXPECT_EQ(retry_pause(~0u), kLongestRetryPause);
}

TEST(LoadRetry, NetworkFailuresWaitLongerEachTimeAndTheErrorPageIsNoSuccess) {
  LoadRetry retry;
  EXPECT_FALSE(retry.due());
  EXPECT_EQ(retry.failed("http://ops/", kRefused), 1s);
  retry.committed("http://ops/", 0);  // the error page
  ASSERT_TRUE(retry.waiting());
  EXPECT_EQ(retry.due(), "http://ops/");
  EXPECT_EQ(retry.connectivity_restored(), "http://ops/");
  EXPECT_EQ(retry.failed("http://ops/", kRefused), 2s);
  retry.committed("http://ops/", 0);
  EXPECT_EQ(retry.failed("http://ops/", {e::kIoDomain, e::kIoTimedOut}), 4s);
  retry.committed("http://ops/", 0);
  EXPECT_EQ(retry.failed_attempts(), 3u);

  EXPECT_FALSE(retry.committed("http://ops/", 200));  // the page is back
  EXPECT_FALSE(retry.waiting());
  EXPECT_FALSE(retry.due());
  EXPECT_FALSE(retry.connectivity_restored());
  EXPECT_EQ(retry.failed("http://ops/", kRefused), 1s);
}

TEST(LoadRetry, OtherFailuresStopRetryingAndAnotherAddressStartsAfresh) {
  LoadRetry retry;
  retry.failed("http://ops/", kRefused);
  retry.committed("http://ops/", 0);
  retry.failed("http://ops/", kRefused);
  retry.committed("http://ops/", 0);
  EXPECT_EQ(retry.failed("http://other/", kRefused), 1s);
  EXPECT_EQ(retry.due(), "http://other/");
  retry.committed("http://other/", 0);

  EXPECT_FALSE(retry.failed("http://other/", {"g-tls-error-quark", 3}));
  EXPECT_FALSE(retry.waiting());
  EXPECT_FALSE(retry.due());
}

TEST(LoadRetry, ACancelledLoadShowsNoErrorPageSoTheNextCommitCounts) {
  LoadRetry retry;
  retry.failed("http://ops/", kRefused);
  retry.committed("http://ops/", 0);  // error page
  // The retry is cancelled by the user's own navigation, which then commits.
  EXPECT_FALSE(retry.failed("http://ops/", {e::kWebKitNetworkDomain, e::kWebKitCancelled}));
  retry.failed("http://ops/", kRefused);
  retry.committed("http://ops/", 0);  // error page
  ASSERT_TRUE(retry.waiting());
  EXPECT_FALSE(retry.failed("http://ops/", {e::kWebKitNetworkDomain, e::kWebKitCancelled}));
  EXPECT_FALSE(retry.waiting());
  retry.committed("http://ops/", 200);
  EXPECT_EQ(retry.failed("http://ops/", kRefused), 1s);
}

TEST(LoadRetry, AProxysOutageStatusIsRetriedOnTheSameScheduleUntilThePageLoads) {
  LoadRetry retry;
  // The deploy: the proxy answers 502, then 503 and 504; the client's own page takes the place
  // of each answer and is no success. A refused connection in between counts on.
  EXPECT_EQ(retry.committed("http://ops/", 502), 1s);
  EXPECT_FALSE(retry.committed("http://ops/", 0));
  ASSERT_EQ(retry.due(), "http://ops/");
  EXPECT_EQ(retry.committed("http://ops/", 503), 2s);
  retry.committed("http://ops/", 0);
  EXPECT_EQ(retry.failed("http://ops/", kRefused), 4s);
  retry.committed("http://ops/", 0);
  EXPECT_EQ(retry.committed("http://ops/", 504), 8s);
  retry.committed("http://ops/", 0);
  EXPECT_EQ(retry.failed_attempts(), 4u);

  EXPECT_FALSE(retry.committed("http://ops/", 200));
  EXPECT_FALSE(retry.waiting());
  EXPECT_EQ(retry.committed("http://ops/", 503), 1s);  // the next outage counts afresh
  retry.committed("http://ops/", 0);

  // Other statuses are the application's own answer, shown as they are.
  for (unsigned status : {500u, 501u, 505u, 404u, 429u, 0u}) {
    EXPECT_FALSE(retry.committed("http://ops/", status)) << status;
    EXPECT_FALSE(retry.waiting()) << status;
  }
}

}  // namespace
}  // namespace vask::core
