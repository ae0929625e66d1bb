// SPDX-License-Identifier: MIT
// HTTP request and response records shared by the custom-scheme handlers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/http_text.h"

namespace vask::core {

struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// First header with that name, compared without regard to ASCII case.
inline std::optional<std::string_view> find_header(const HttpHeaders& headers,
                                                   std::string_view name) {
  for (const auto& h : headers)
    if (ascii_iequals(h.name, name)) return h.value;
  return std::nullopt;
}

using Bytes = std::vector<std::uint8_t>;

struct HttpRequest {
  std::string url;
  std::string method;
  HttpHeaders headers;
  // Reads the body on demand, on the main thread only. Some request bodies cannot be read
  // safely from the engine, so a handler asks for the body only once it has decided to use it.
  // Empty function: no body.
  std::function<Bytes()> read_body;

  Bytes body() const { return read_body ? read_body() : Bytes{}; }
};

struct HttpResponse {
  int status = 200;
  HttpHeaders headers;
  Bytes body;
};

// Delivers one answer to a scheme request. Copies share one slot: only the first call
// delivers, later calls are ignored. May be called from any thread.
class Responder {
 public:
  Responder() = default;
  explicit Responder(std::function<void(HttpResponse)> deliver)
      : state_(std::make_shared<State>(std::move(deliver))) {}

  void operator()(HttpResponse response) const {
    if (!state_ || state_->used.exchange(true)) return;
    auto deliver = std::move(state_->deliver);
    deliver(std::move(response));
  }

 private:
  struct State {
    explicit State(std::function<void(HttpResponse)> d) : deliver(std::move(d)) {}
    std::function<void(HttpResponse)> deliver;
    std::atomic<bool> used{false};
  };
  std::shared_ptr<State> state_;
};

// Called with the web view's label, the request and the responder that must answer it once.
using SchemeRequestHandler =
    std::function<void(std::string_view webview_label, HttpRequest request, Responder responder)>;

}  // namespace vask::core
