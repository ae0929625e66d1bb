// SPDX-License-Identifier: MIT
// The command records of the page bridge and the names the page half shares with us.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "shell/core/http.h"
#include "shell/url/url.h"

namespace vask::bridge {

inline constexpr std::string_view kBridgePrefix = "Vask";
inline constexpr std::string_view kCallbackHeader = "Vask-Callback";
inline constexpr std::string_view kErrorHeader = "Vask-Error";
inline constexpr std::string_view kInvokeKeyHeader = "Vask-Invoke-Key";
inline constexpr std::string_view kResponseHeader = "Vask-Response";
inline constexpr std::string_view kChannelIdHeader = "Vask-Channel-Id";
inline constexpr std::string_view kInvokeKeyField = "__invokeKey";
inline constexpr std::string_view kDocumentField = "__document";
inline constexpr std::string_view kBridgeObject = "__VASK_BRIDGE__";

// A JSON payload, or raw bytes sent as "application/octet-stream".
using InvokeBody = std::variant<nlohmann::json, core::Bytes>;

struct InvokeRequest {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  url::Url url;  // the caller's page
  InvokeBody body;
  core::HttpHeaders headers;
  std::string invoke_key;
  bool custom_protocol_ipc_blocked = false;  // message channel only; changes nothing here
  // Message channel: the id of the document that sent it; its answer runs only there.
  std::string document;
};

struct InvokeResponse {
  struct OkJson {
    std::string json;  // JSON text
  };
  struct OkBytes {
    core::Bytes bytes;
  };
  struct Error {
    nlohmann::json value;  // a refusal is a JSON string
  };
  std::variant<OkJson, OkBytes, Error> value;

  static InvokeResponse error(std::string text) { return {Error{nlohmann::json(std::move(text))}}; }
};

}  // namespace vask::bridge
