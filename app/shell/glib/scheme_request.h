// SPDX-License-Identifier: MIT
// The checks that turn what the engine reports about a custom-scheme request into a request
// record, and the answer's header list. No GTK here, so the rules are tested without a display.
#pragma once

#include <string>
#include <string_view>

#include "shell/core/http.h"

namespace vask::glib {

// A method or header name that is no token, or a header value with a control character, cannot
// be carried as it is, so the request is refused.
using core::is_http_header_value;
using core::is_http_token;
// An absolute URL as the engine hands it over: a scheme, ':' and printable ASCII after it.
bool is_absolute_url(std::string_view text);

// A name a custom scheme may have: a URL scheme (a letter, then letters, digits, '+', '-', '.')
// that is not one the engine serves itself.
bool is_custom_scheme_name(std::string_view name);

// True when url, method and every header can be carried by a request record.
bool is_buildable_request(std::string_view url, std::string_view method,
                          const core::HttpHeaders& headers);

// The header fields sent with an answer: "content-type" (when the answer has one),
// "content-length" with the body length, then every header of the answer under its own name.
core::HttpHeaders response_header_fields(const core::HttpResponse& response);

}  // namespace vask::glib
