// SPDX-License-Identifier: MIT
// Which navigations the web view can show itself. A link to mailto:, tel: or a scheme nobody
// serves is left alone: the page stays as it is and nothing is handed to another program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vask::core {

// The scheme of an absolute URI, lower-cased ("HTTPS://x" gives "https"); nothing when the
// text does not start with a scheme and ":".
std::optional<std::string> uri_scheme(std::string_view uri);

// True when the engine displays the URI's scheme itself (http, https, file, data, blob, about
// and its own internal schemes) or the shell serves it (custom_schemes, any case).
bool web_view_displays(std::string_view uri, const std::vector<std::string>& custom_schemes);

}  // namespace vask::core
