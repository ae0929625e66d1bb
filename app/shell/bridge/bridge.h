// SPDX-License-Identifier: MIT
// The shell half of the page bridge: the "ipc" scheme and the "ipc" message channel.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/acl/authority.h"
#include "shell/bridge/invoke.h"
#include "shell/bridge/mismatch_log.h"
#include "shell/core/http.h"

namespace vask::bridge {

// The window label of a live web view, or nullopt when no web view has that label.
using WindowOf = std::function<std::optional<std::string>(std::string_view webview_label)>;
// Evaluates script in the page of one web view.
using ScriptEvaluator = std::function<void(std::string script)>;
// Runs an authorised command and answers through respond, once.
using CommandRunner = std::function<void(const acl::Authorised& authorised, InvokeRequest request,
                                         std::function<void(InvokeResponse)> respond)>;

struct BridgeOptions {
  // Required: its manifests name the commands of the built-in groups.
  std::shared_ptr<const acl::CommandAuthority> authority;
  std::string invoke_key;
  // Called with window_lock held (when given), on the main thread.
  WindowOf window_of;
  std::mutex* window_lock = nullptr;
  // Authorised commands other than the channel-data fetch. The client has no command bodies:
  // without a runner such a command is answered "Command {} not found".
  CommandRunner run_command;
  // Where the line about a wrong invoke key goes; standard error when empty.
  std::function<void(std::string_view line)> diagnostic;
  // The clock of the limit on those lines; the steady clock when empty.
  MismatchLog::Clock clock;
};

class Bridge {
 public:
  explicit Bridge(BridgeOptions options);

  // The "ipc" scheme: answers each request once through responder, except a request with a
  // wrong invoke key, which is dropped unanswered (its body is never read; the responder is
  // released at once, which ends the request without an answer the page can read).
  void handle_scheme_request(std::string_view webview_label, core::HttpRequest request,
                             core::Responder responder) const;

  // A text posted through window.ipc.postMessage by the top frame at frame_url. Answers, and
  // complaints about a message that cannot be read, are evaluated in the page through evaluate,
  // on the thread that answers (the main thread for every command of this build). A message
  // that cannot be read but names its key and callbacks fails its call with the reader's text.
  void handle_message(std::string_view webview_label, std::string_view frame_url,
                      std::string_view text, const ScriptEvaluator& evaluate) const;

  // A scheme handler that keeps the bridge alive.
  static core::SchemeRequestHandler scheme_handler(std::shared_ptr<const Bridge> bridge);

 private:
  bool check_key(std::string_view webview_label, std::string_view received) const;
  void dispatch(std::string_view webview_label, InvokeRequest request,
                std::function<void(InvokeResponse)> respond) const;
  // The web view's window; the caller holds the window lock.
  std::optional<std::string> window_of_locked(std::string_view webview_label) const;
  // The same, taking the window lock.
  std::optional<std::string> window_of(std::string_view webview_label) const;

  BridgeOptions options_;
  acl::CommandGroups groups_;
  std::unique_ptr<MismatchLog> mismatches_;
};

}  // namespace vask::bridge
