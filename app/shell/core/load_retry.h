// SPDX-License-Identifier: MIT
// When a page that could not be reached is loaded again: the main-frame load that failed for a
// network reason, or that a proxy answered with 502, 503 or 504, is retried after a growing
// pause, and at once when the system reports that it is connected again. Free of any toolkit;
// the platform layer feeds it the engine's events.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vask::core {

// A load error as the engine reports it: the name of the error domain, the code and the text.
struct LoadError {
  std::string_view domain;
  int code = 0;
  std::string_view message = {};
};

// The error domains and codes that mean the server or the network could not be reached (GIO's
// and WebKit's values; the platform layer checks them against its headers).
namespace load_errors {
inline constexpr std::string_view kIoDomain = "g-io-error-quark";
inline constexpr int kIoTimedOut = 24;
inline constexpr int kIoHostNotFound = 28;
inline constexpr int kIoPartialInput = 34;
inline constexpr int kIoHostUnreachable = 37;
inline constexpr int kIoNetworkUnreachable = 38;
inline constexpr int kIoConnectionRefused = 39;
inline constexpr int kIoProxyFailed = 40;
inline constexpr int kIoConnectionClosed = 44;
inline constexpr int kIoNotConnected = 45;
inline constexpr std::string_view kResolverDomain = "g-resolver-error-quark";
inline constexpr int kResolverNotFound = 0;
inline constexpr int kResolverTemporaryFailure = 1;
inline constexpr std::string_view kWebKitNetworkDomain = "WebKitNetworkError";
inline constexpr int kWebKitTransport = 300;
inline constexpr int kWebKitCancelled = 302;
inline constexpr std::string_view kWebKitPolicyDomain = "WebKitPolicyError";
inline constexpr int kWebKitInterruptedByPolicyChange = 102;
inline constexpr std::string_view kWebKitPluginDomain = "WebKitPluginError";
inline constexpr int kWebKitPluginWillHandleLoad = 204;
// The newer engine's name for the same preliminary failure of a media load.
inline constexpr std::string_view kWebKitMediaDomain = "WebKitMediaError";
inline constexpr int kWebKitMediaWillHandleLoad = 204;
}  // namespace load_errors

// True for a failure that a later attempt may get past: refused, reset or timed-out
// connections, unreachable hosts and networks, names that cannot be resolved. A cancelled load,
// a policy decision, a certificate problem, an unknown scheme or a response whose headers are
// too large is no network failure.
bool is_network_failure(const LoadError& error);

// The HTTP library reports headers over its limit as a truncated response (the same code as a
// connection that broke off), told apart only by the text, which is in the user's language.
inline constexpr std::string_view kHttpTextDomain = "libsoup-3.0";
inline constexpr const char* kHeadersTooLargeText = "Header too big";
bool is_headers_too_large(const LoadError& error);

// The statuses with which a proxy or load balancer answers while the application behind it is
// away (a deploy, a restart): 502, 503 and 504.
bool is_outage_status(unsigned http_status);

// False for the failures after which the engine shows no error page of its own (a cancelled or
// interrupted load): the page that was there stays.
bool shows_error_page(const LoadError& error);

// The pause before attempt n + 1 after n failed attempts in a row: 1 s, 2 s, 4 s, ... capped.
inline constexpr std::chrono::seconds kLongestRetryPause{30};
std::chrono::milliseconds retry_pause(unsigned failed_attempts);

class LoadRetry {
 public:
  // A main-frame load of uri failed. For a network failure returns the pause before the next
  // attempt; otherwise nothing, and nothing is retried.
  std::optional<std::chrono::milliseconds> failed(std::string uri, const LoadError& error);
  // A main-frame load of uri committed with the response's HTTP status (0 for none). The error
  // page, which commits right after a failure, does not count. An outage status is a failed
  // attempt: returns the pause before the next one, and the next commit is the error page that
  // takes its place. Any other commit means the page is back and retrying stops.
  std::optional<std::chrono::milliseconds> committed(std::string uri, unsigned http_status);
  // The pause is over: the address to load again, if still waiting.
  std::optional<std::string> due() const;
  // The system reports connectivity: the address to load again at once, if waiting.
  std::optional<std::string> connectivity_restored() const { return due(); }

  bool waiting() const { return waiting_; }
  unsigned failed_attempts() const { return attempts_; }

 private:
  std::string uri_;
  unsigned attempts_ = 0;
  bool waiting_ = false;
  bool error_page_pending_ = false;

  std::chrono::milliseconds count_failure(std::string uri);
};

}  // namespace vask::core
