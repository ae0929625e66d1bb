// SPDX-License-Identifier: MIT
// The shell half of the bridge as the client builds it: the built-in permission manifests, no
// grants, one web view "main" in the window "main", and a fixed invoke key.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check.h"
#include "config/permission_manifests.h"
#include "shell/acl/authority.h"
#include "shell/bridge/bridge.h"

namespace vask::fuzz {

inline constexpr std::string_view kKey = "rK#8s!qZ0.wP&vX=2m<b";

// Every diagnostic line of the last request.
inline std::string& diagnostics() {
  static std::string lines;
  return lines;
}

inline const bridge::Bridge& client_bridge() {
  static std::mutex window_lock;
  static const bridge::Bridge instance([] {
    bridge::BridgeOptions options;
    options.authority = std::make_shared<acl::CommandAuthority>(
        config::build_permission_manifests(), acl::CommandGrantTables{});
    options.invoke_key = std::string(kKey);
    options.window_of = [](std::string_view label) -> std::optional<std::string> {
      if (label == "main") return "main";
      return std::nullopt;
    };
    options.window_lock = &window_lock;
    // A second passes between requests, so the limit on key lines never hides one.
    options.clock = [] {
      static std::chrono::steady_clock::time_point now;
      now += std::chrono::seconds(1);
      return now;
    };
    options.diagnostic = [](std::string_view line) {
      diagnostics() += line;
      diagnostics() += '\n';
    };
    return options;
  }());
  return instance;
}

// A refusal or not-found text as the page receives it: one of the bridge's error texts.
inline void check_error_text(const std::string& text) {
  const bool known = (text.starts_with("Command ") &&
                      (text.ends_with(" not allowed by ACL") || text.ends_with(" not found"))) ||
                     (text.starts_with("plugin ") && text.ends_with(" not found")) ||
                     text == "missing channel id header" || text == "data not found";
  if (!known) std::fprintf(stderr, "unexpected error text: %s\n", text.c_str());
  VASK_FUZZ_CHECK(known);
}

// The diagnostic names the received key with every byte outside printable ASCII escaped.
inline void check_diagnostics() {
  for (unsigned char c : diagnostics()) VASK_FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7F));
}

}  // namespace vask::fuzz
