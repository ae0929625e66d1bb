// SPDX-License-Identifier: MIT
#include "shell/core/load_retry.h"

#include <algorithm>
#include <utility>

namespace vask::core {

// Sorts load errors by domain and code, and keeps the retry state for one address at a time. A
// network failure passed to failed starts or continues the waiting, due then gives the address to
// load, and committed ends the waiting unless the commit is the engine's error page.
bool is_network_failure(const LoadError& error) {
  namespace e = load_errors;
  if (error.domain == e::kIoDomain) {
    switch (error.code) {
      case e::kIoTimedOut:
      case e::kIoHostNotFound:
      case e::kIoPartialInput:
      case e::kIoHostUnreachable:
      case e::kIoNetworkUnreachable:
      case e::kIoConnectionRefused:
      case e::kIoProxyFailed:
      case e::kIoConnectionClosed:
      case e::kIoNotConnected:
        return true;
      default:
        return false;
    }
  }
  if (error.domain == e::kResolverDomain)
    return error.code == e::kResolverNotFound || error.code == e::kResolverTemporaryFailure;
  if (error.domain == e::kWebKitNetworkDomain) return error.code == e::kWebKitTransport;
  return false;
}

bool shows_error_page(const LoadError& error) {
  namespace e = load_errors;
  // Domain and code must both match: code 302 from another domain still counts as showing an error
  // page.
  return !(error.domain == e::kWebKitNetworkDomain && error.code == e::kWebKitCancelled) &&
         !(error.domain == e::kWebKitPolicyDomain &&
           error.code == e::kWebKitInterruptedByPolicyChange) &&
         !(error.domain == e::kWebKitPluginDomain && error.code == e::kWebKitPluginWillHandleLoad);
}

std::chrono::milliseconds retry_pause(unsigned failed_attempts) {
  const std::chrono::milliseconds longest = kLongestRetryPause;
  if (failed_attempts <= 1) return std::chrono::seconds(1);
  // Doubling from 1 s reaches the cap long before the shift could overflow.
  const unsigned doublings = std::min(failed_attempts - 1, 16u);
  // Three failures give two doublings, so 4 s; six give 32 s, cut to 30 s.
  return std::min(std::chrono::milliseconds(std::chrono::seconds(1) * (1u << doublings)), longest);
}

std::optional<std::chrono::milliseconds> LoadRetry::failed(std::string uri,
                                                           const LoadError& error) {
  // Set before the network check, since a failure that is not retried can bring up an error page
  // too.
  error_page_pending_ = shows_error_page(error);
  if (!is_network_failure(error)) {
    waiting_ = false;
    attempts_ = 0;
    return std::nullopt;
  }
  // A failure at another address starts a new count.
  if (uri != uri_) attempts_ = 0;
  uri_ = std::move(uri);
  ++attempts_;
  waiting_ = true;
  return retry_pause(attempts_);
}

void LoadRetry::committed() {
  // The exchange uses up the flag: the first commit after such a failure leaves the count alone,
  // and the next one resets it.
  if (std::exchange(error_page_pending_, false)) return;
  waiting_ = false;
  attempts_ = 0;
}

// Does not end the waiting, so repeated calls give the same address until a commit or another kind
// of failure.
std::optional<std::string> LoadRetry::due() const {
  if (!waiting_) return std::nullopt;
  return uri_;
}

}  // namespace vask::core
