// SPDX-License-Identifier: MIT
#include "shell/bridge/bridge.h"

#include <cstdio>
#include <utility>

#include "shell/bridge/answers.h"
#include "shell/bridge/json_limits.h"
#include "shell/bridge/request_parse.h"

namespace vask::bridge {

namespace {

// Compares without an early exit, so the time taken says nothing about the key.
bool same_key(std::string_view a, std::string_view b) {
  // The loop indexes both views with one counter, so it may only run on equal lengths.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Collects every differing bit; once a byte differs, diff stays non-zero whatever follows.
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

void write_stderr(std::string_view line) {
  // Text and newline go out in one fwrite, so output from another thread does not land between
  // them.
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// groups_ is built from options_, not from the moved-from parameter, which relies on options_
// being declared first in the class. The authority must not be null, as it is dereferenced here.
Bridge::Bridge(BridgeOptions options)
    : options_(std::move(options)),
      groups_(acl::builtin_command_groups(options_.authority->manifests())) {
  // The default has to be in place before the mismatch log is given the diagnostic.
  if (!options_.diagnostic) options_.diagnostic = write_stderr;
  mismatches_ = std::make_unique<MismatchLog>(options_.diagnostic, options_.clock);
}

core::SchemeRequestHandler Bridge::scheme_handler(std::shared_ptr<const Bridge> bridge) {
  return [bridge = std::move(bridge)](std::string_view label, core::HttpRequest request,
                                      core::Responder responder) {
    bridge->handle_scheme_request(label, std::move(request), std::move(responder));
  };
}

std::optional<std::string> Bridge::window_of_locked(std::string_view webview_label) const {
  // Without a lookup function no web view is known, so every POST on the scheme is answered with
  // 500.
  if (!options_.window_of) return std::nullopt;
  return options_.window_of(webview_label);
}

std::optional<std::string> Bridge::window_of(std::string_view webview_label) const {
  // Stays empty when no mutex was given. std::mutex is not recursive, so code that already holds
  // the window lock must call window_of_locked instead.
  std::unique_lock<std::mutex> lock;
  if (options_.window_lock != nullptr) lock = std::unique_lock(*options_.window_lock);
  return window_of_locked(webview_label);
}

// On false the mismatch has already been noted, and the caller must stop without answering the
// page.
bool Bridge::check_key(std::string_view webview_label, std::string_view received) const {
  if (same_key(received, options_.invoke_key)) return true;
  mismatches_->note(webview_label, received, options_.invoke_key);
  return false;
}

void Bridge::handle_scheme_request(std::string_view webview_label, core::HttpRequest request,
                                   core::Responder responder) const {
  // A preflight request carries no invoke key, so it is answered before any check.
  if (request.method == "OPTIONS") {
    responder(options_answer());
    return;
  }
  if (request.method != "POST") {
    responder(plain_answer(405, "only POST and OPTIONS are allowed"));
    return;
  }
  // The lock is released again once this lookup returns, so the window may be gone by the time
  // dispatch reads its label.
  if (!window_of(webview_label)) {
    responder(plain_answer(500, "failed to acquire webview reference"));
    return;
  }
  auto head = parse_scheme_request_head(request);
  if (!head) {
    responder(plain_answer(500, head.error()));
    return;
  }
  if (!check_key(webview_label, head->invoke_key)) return;
  // Declared outside the block so the count survives it: bytes and body are destroyed at the
  // closing brace, before release_memory_after runs.
  std::size_t size = 0;
  {
    core::Bytes bytes = request.body();
    // Taken before the move below, after which bytes no longer tells the size.
    size = bytes.size();
    auto body = parse_body(head->body_kind, std::move(bytes));
    if (!body) {
      responder(plain_answer(500, body.error()));
    } else {
      // The responder is captured by value because a command runner may keep the callback and
      // answer after this method has returned.
      dispatch(webview_label, complete_scheme_request(std::move(*head), std::move(*body)),
               [responder](InvokeResponse answer) { responder(scheme_answer(answer)); });
    }
  }
  release_memory_after(size);
}

void Bridge::handle_message(std::string_view webview_label, std::string_view frame_url,
                            std::string_view text, const ScriptEvaluator& evaluate) const {
  {
    auto request = parse_channel_message(frame_url, text);
    if (!request) {
      // The message could not be parsed as a whole, but its key and callbacks may still be
      // readable. If so, the key is checked as for a normal call before the error is delivered;
      // otherwise the complaint goes to the page's console.
      if (auto reply = read_reply_address(text)) {
        if (check_key(webview_label, reply->invoke_key)) {
          evaluate(callback_script(InvokeResponse::error(std::move(request.error())),
                                   reply->callback, reply->error, reply->document));
        }
      } else {
        evaluate(console_error_script(request.error()));
      }
    } else if (check_key(webview_label, request->invoke_key)) {
      // Copied out first, because the request itself is moved into dispatch while the answer
      // callback still needs these values.
      const std::uint32_t callback = request->callback;
      const std::uint32_t error = request->error;
      std::string document = request->document;
      dispatch(webview_label, std::move(*request),
               [evaluate, callback, error, document = std::move(document)](InvokeResponse answer) {
                 // Runs on a copy of evaluate, since the reference parameter may be gone when the
                 // answer arrives.
                 evaluate(callback_script(answer, callback, error, document));
               });
    }
  }
  release_memory_after(text.size());
}

void Bridge::dispatch(std::string_view webview_label, InvokeRequest request,
                      std::function<void(InvokeResponse)> respond) const {
  const std::string label(webview_label);
  // The reader goes through window_of_locked because the authority calls it with this same mutex
  // held; window_of would lock it twice. Capturing label by reference works because the reader is
  // used only during the call below. A vanished window reads as an empty label.
  acl::WindowLabelReader reader{options_.window_lock,
                                [&] { return window_of_locked(label).value_or(""); }};
  auto authorised = options_.authority->authorise_invocation(
      acl::Invocation{request.cmd, label, request.url}, reader, groups_);
  if (!authorised) {
    respond(InvokeResponse::error(std::move(authorised.error())));
    return;
  }
  // Handled before the runner, so run_command never sees the channel fetch.
  if (authorised->target == acl::Authorised::Target::Plugin &&
      authorised->plugin == acl::kChannelPlugin && authorised->command == "fetch") {
    // Only a command's result would queue channel data, and no command runs in this build.
    if (!core::find_header(request.headers, kChannelIdHeader)) {
      respond(InvokeResponse::error("missing channel id header"));
    } else {
      respond(InvokeResponse::error("data not found"));
    }
    return;
  }
  if (options_.run_command) {
    // authorised is a local passed by reference, so a runner that answers later needs its own
    // copy; request and respond are handed over.
    options_.run_command(*authorised, std::move(request), std::move(respond));
    return;
  }
  // The name lacks its plugin part: "plugin:window|close" yields "Command close not found".
  respond(InvokeResponse::error("Command " + authorised->command + " not found"));
}

}  // namespace vask::bridge
