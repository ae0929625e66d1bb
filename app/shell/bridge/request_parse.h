// SPDX-License-Identifier: MIT
// Turning what a page sends into invoke requests, with the texts a bad request is answered with.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge/invoke.h"
#include "shell/core/http.h"

namespace vask::bridge {

// A command-scheme request with everything but its body checked. The body is read only after
// the invoke key has matched: some bodies cannot be read safely from the engine.
struct SchemeRequestHead {
  enum class BodyKind { Bytes, Json };
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  url::Url url;
  core::HttpHeaders headers;
  std::string invoke_key;
  BodyKind body_kind = BodyKind::Bytes;
};

std::expected<SchemeRequestHead, std::string> parse_scheme_request_head(
    const core::HttpRequest& request);

// The body by the checked content type: bytes as they are, JSON parsed (empty → {}).
std::expected<InvokeBody, std::string> parse_body(SchemeRequestHead::BodyKind kind,
                                                  core::Bytes bytes);

// The checked head with its parsed body.
InvokeRequest complete_scheme_request(SchemeRequestHead head, InvokeBody body);

// A message-channel message posted from the frame at frame_url.
std::expected<InvokeRequest, std::string> parse_channel_message(std::string_view frame_url,
                                                                std::string_view text);

// Where the answer to a message goes: its key, callbacks and document, read from the top level
// of the message before the first part that cannot be read.
struct ReplyAddress {
  std::string invoke_key;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string document;  // empty when the message names none
};

// The address of a message that parse_channel_message refused, when the message gives all of
// it; the refusal can then be answered to the call instead of only logged in the page.
std::optional<ReplyAddress> read_reply_address(std::string_view text);

// "%"-escapes decoded, then read as UTF-8 with invalid sequences replaced by U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace vask::bridge
