// SPDX-License-Identifier: MIT
#include "shell/core/load_retry.h"

#include <libintl.h>

#include <algorithm>
#include <string>
#include <utility>

namespace vask::core {

// Decides from main-frame failures and commits whether an address is loaded again, and after what
// pause. The free functions classify errors and statuses; failed and committed use them to update
// the count, and due gives the address once the caller's pause is over. error_page_pending_ links
// the two events, so that an error page's commit is not taken for a recovery.
bool is_headers_too_large(const LoadError& error) {
  if (error.domain != load_errors::kIoDomain || error.code != load_errors::kIoPartialInput)
    return false;
  // The engine's network process words it in the same language as this process.
  const std::string domain(kHttpTextDomain);
  return error.message == kHeadersTooLargeText ||
         error.message == ::dgettext(domain.c_str(), kHeadersTooLargeText);
}

bool is_outage_status(unsigned http_status) {
  return http_status == 502 || http_status == 503 || http_status == 504;
}

bool is_network_failure(const LoadError& error) {
  namespace e = load_errors;
  // Must come before the switch: this error shares kIoPartialInput with broken connections and
  // would otherwise be retried.
  if (is_headers_too_large(error)) return false;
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
  return !(error.domain == e::kWebKitNetworkDomain && error.code == e::kWebKitCancelled) &&
         !(error.domain == e::kWebKitPolicyDomain &&
           error.code == e::kWebKitInterruptedByPolicyChange) &&
         !(error.domain == e::kWebKitPluginDomain &&
           error.code == e::kWebKitPluginWillHandleLoad) &&
         !(error.domain == e::kWebKitMediaDomain && error.code == e::kWebKitMediaWillHandleLoad);
}

// Five failures give 1 s << 4 = 16 s; six would give 32 s and are capped at 30 s. Zero is treated
// as one, which keeps the subtraction below from wrapping.
std::chrono::milliseconds retry_pause(unsigned failed_attempts) {
  const std::chrono::milliseconds longest = kLongestRetryPause;
  if (failed_attempts <= 1) return std::chrono::seconds(1);
  // Doubling from 1 s reaches the cap long before the shift could overflow.
  const unsigned doublings = std::min(failed_attempts - 1, 16u);
  return std::min(std::chrono::milliseconds(std::chrono::seconds(1) * (1u << doublings)), longest);
}

std::optional<std::chrono::milliseconds> LoadRetry::failed(std::string uri,
                                                           const LoadError& error) {
  // Set for errors that are not retried too, since their error page also commits. A cancelled load
  // sets it to false, so the next commit counts as a real page.
  error_page_pending_ = shows_error_page(error);
  if (!is_network_failure(error)) {
    waiting_ = false;
    attempts_ = 0;
    return std::nullopt;
  }
  return count_failure(std::move(uri));
}

std::optional<std::chrono::milliseconds> LoadRetry::committed(std::string uri,
                                                              unsigned http_status) {
  // Clears the flag while testing it, so one commit is skipped and the count and waiting state
  // survive it.
  if (std::exchange(error_page_pending_, false)) return std::nullopt;
  if (is_outage_status(http_status)) {
    error_page_pending_ = true;
    return count_failure(std::move(uri));
  }
  waiting_ = false;
  attempts_ = 0;
  return std::nullopt;
}

std::chrono::milliseconds LoadRetry::count_failure(std::string uri) {
  // A failure at another address starts a new count.
  if (uri != uri_) attempts_ = 0;
  uri_ = std::move(uri);
  // Two 503 answers in a row at one address give pauses of 1 s and 2 s.
  ++attempts_;
  waiting_ = true;
  return retry_pause(attempts_);
}

std::optional<std::string> LoadRetry::due() const {
  // Nothing is cleared here, so asking again gives the same address until a commit or another kind
  // of failure ends the wait.
  if (!waiting_) return std::nullopt;
  return uri_;
}

}  // namespace vask::core
