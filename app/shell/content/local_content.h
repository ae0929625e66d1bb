// SPDX-License-Identifier: MIT
// The local-content scheme: embedded front-end files served to a web view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/content/asset_table.h"
#include "shell/core/http.h"

namespace vask::url {
class Url;
}

namespace vask::content {

inline constexpr std::string_view kLocalScheme = "vask";
inline constexpr std::string_view kLocalHost = "localhost";
inline constexpr std::string_view kLocalOrigin = "vask://localhost";

// May change a finished response before it is sent.
using ResponseHook = std::function<void(const core::HttpRequest&, core::HttpResponse&)>;

// The origin a web view's first URL gives it: "null" for a data URL or a URL without a host
// (or with an empty one),
// otherwise scheme "://" host, plus ":" port when the port is not the scheme's default.
std::string window_origin(const url::Url& url);
std::string window_origin(std::string_view scheme, bool has_host, std::string_view host,
                          std::optional<std::uint16_t> port);

// Answers one local-content request on the calling thread. Only the request's URL is read.
core::HttpResponse answer_local_request(const EmbeddedAssets& assets,
                                        std::string_view window_origin,
                                        const core::HttpRequest& request,
                                        const ResponseHook& hook = {});

// The handler of the local-content scheme for one web view. Each request is answered on the
// shell's asynchronous worker pool, once, through its responder. The hook runs there too and
// sees the request without its body reader (bodies are read on the main thread only).
core::SchemeRequestHandler serve_local_content(std::shared_ptr<const EmbeddedAssets> assets,
                                               std::string window_origin, ResponseHook hook = {});

}  // namespace vask::content
