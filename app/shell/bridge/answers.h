// SPDX-License-Identifier: MIT
// What the shell sends back to a page: scheme responses and scripts evaluated in the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge/invoke.h"
#include "shell/core/http.h"

namespace vask::bridge {

// JSON text longer than this that begins with "{" or "[" is handed to JSON.parse, which the
// engine reads faster than a literal of that size.
inline constexpr std::size_t kJsonParseThreshold = 10240;
// Longest string literal the engine accepts.
inline constexpr std::size_t kMaxJsonParseLiteral = 1073741821;

// JSON text without exceptions: invalid UTF-8 in strings becomes U+FFFD.
std::string to_json_text(const nlohmann::json& value);

// Adds the cross-origin headers every command-scheme answer carries.
void add_cors_headers(core::HttpResponse& response);

// A "text/plain" answer (405, 500) with the cross-origin headers.
core::HttpResponse plain_answer(int status, std::string_view text);

// The 200 answer of an OPTIONS request.
core::HttpResponse options_answer();

// The command-scheme answer to an invocation.
core::HttpResponse scheme_answer(const InvokeResponse& response);

// A JS expression for a JSON text: the literal, or JSON.parse('...') for long objects and arrays.
std::string js_value(std::string_view json_text, std::size_t max_literal = kMaxJsonParseLiteral);

// window.__VASK_BRIDGE__.runCallback(id, value) with the success or the error identifier.
// With a document id the call, and the reading of the value, happen only while that document
// is the page: an answer for a page that has gone is never run in the next one.
std::string callback_script(const InvokeResponse& response, std::uint32_t callback,
                            std::uint32_t error, std::string_view document = {});

// console.error("<text>") for a message the shell could not read.
std::string console_error_script(std::string_view text);

}  // namespace vask::bridge
