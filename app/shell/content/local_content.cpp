// SPDX-License-Identifier: MIT
#include "shell/content/local_content.h"

#include <exception>
#include <utility>

#include "shell/content/local_asset.h"
#include "shell/core/async_pool.h"

namespace vask::content {
namespace {

// A missing asset, an exception and a failed hand-over to the pool end here alike, so a miss is
// answered with 500 and not 404. The allow-origin header is set here too, because without it a
// cross-origin page script could not read the error text.
core::HttpResponse failure_response(std::string_view window_origin, std::string text) {
  core::HttpResponse response;
  response.status = 500;
  response.headers.push_back({"Content-Type", "text/plain"});
  response.headers.push_back({"Access-Control-Allow-Origin", std::string(window_origin)});
  response.body.assign(text.begin(), text.end());
  return response;
}

std::string_view request_path(std::string_view uri) {
  const std::size_t cut = uri.find_first_of("?#");
  if (cut != std::string_view::npos) uri = uri.substr(0, cut);
  if (!uri.starts_with(kLocalOrigin)) return {};
  return uri.substr(kLocalOrigin.size());
}

}  // namespace

std::string window_origin(std::string_view scheme, bool has_host, std::string_view host,
                          std::optional<std::uint16_t> port) {
  // An empty host (file:///...) names no host either.
  if (scheme == "data" || !has_host || host.empty()) return "null";
  std::string origin;
  origin.append(scheme).append("://").append(host);
  if (port) origin.append(":").append(std::to_string(*port));
  return origin;
}

core::HttpResponse answer_local_request(const EmbeddedAssets& assets,
                                        std::string_view window_origin,
                                        const core::HttpRequest& request,
                                        const ResponseHook& hook) {
  // The hook runs inside this try as well, so an exception from it discards the response built so
  // far and becomes a 500.
  try {
    auto asset = resolve_asset(assets, request_path(request.url));
    if (!asset) return failure_response(window_origin, std::move(asset).error());

    core::HttpResponse response;
    response.status = 200;
    response.headers.push_back({"Access-Control-Allow-Origin", std::string(window_origin)});
    response.headers.push_back({"Content-Type", std::move(asset->content_type)});
    if (asset->csp) response.headers.push_back({"Content-Security-Policy", *std::move(asset->csp)});
    response.body = std::move(asset->body);
    // Called last so that the hook sees the final headers and body. Failure responses never pass
    // through it.
    if (hook) hook(request, response);
    return response;
  } catch (const std::exception& e) {
    return failure_response(window_origin, e.what());
  } catch (...) {
    return failure_response(window_origin, "the local-content response could not be built");
  }
}

core::SchemeRequestHandler serve_local_content(std::shared_ptr<const EmbeddedAssets> assets,
                                               std::string window_origin, ResponseHook hook) {
  // One immutable copy is shared by the handler and its queued tasks, so a task still has its
  // assets, origin and hook if the handler is destroyed first.
  struct Shared {
    std::shared_ptr<const EmbeddedAssets> assets;
    std::string origin;
    ResponseHook hook;
  };
  auto shared = std::make_shared<const Shared>(
      Shared{std::move(assets), std::move(window_origin), std::move(hook)});

  return [shared](std::string_view, core::HttpRequest request, core::Responder responder) {
    // The worker gets the request without its body reader: that reader belongs to the main
    // thread and must not be run or released on a worker.
    core::HttpRequest detached{
        std::move(request.url), std::move(request.method), std::move(request.headers), {}};
    // The responder is copied into the task, not moved, because the catch below still needs it
    // when queueing fails.
    auto work = [shared, detached = std::move(detached), responder]() {
      if (!shared->assets) {
        responder(failure_response(shared->origin, "no embedded assets"));
        return;
      }
      responder(answer_local_request(*shared->assets, shared->origin, detached, shared->hook));
    };
    try {
      core::spawn_async(std::move(work));
    } catch (const std::exception& e) {
      // No worker could be started: the request is still answered, here.
      responder(failure_response(shared->origin, e.what()));
    }
  };
}

}  // namespace vask::content
