// SPDX-License-Identifier: MIT
// When a page that could not be reached is loaded again: the main-frame load that failed for a
// network reason is retried after a growing pause, and at once when the system reports that it
// is connected again. Free of any toolkit; the platform layer feeds it the engine's events.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vask::core {

// A load error as the engine reports it: the name of the error domain and the code.
struct LoadError {
  std::string_view domain;
  int code = 0;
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
}  // namespace load_errors

// True for a failure that a later attempt may get past: refused, reset or timed-out
// connections, unreachable hosts and networks, names that cannot be resolved. A cancelled load,
// a policy decision, a certificate problem or an unknown scheme is no network failure.
bool is_network_failure(const LoadError& error);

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
  // A main-frame load committed. The engine's own error page, which commits right after a
  // failure, does not count; any other commit means the page is back and retrying stops.
  void committed();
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
};

}  // namespace vask::core
