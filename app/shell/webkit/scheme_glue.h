// SPDX-License-Identifier: MIT
// Serving custom URL schemes: the engine's scheme requests go to the handler of the web view
// that made them, and answers come back to the engine on the main thread.
//
// WebKitGTK registers schemes per web context, so each scheme is registered once on the shared
// context and every request is routed by its web view to that view's handler. A view attaches
// its handlers while it lives; after it detaches, late answers for it are dropped.
#pragma once

#include "shell/webkit/engine.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/http.h"

namespace vask::webkit {

// Registers the scheme on the context (once per context and scheme; later calls do nothing) and
// with the security manager as secure and CORS-enabled, so pages served over https may use it.
void register_custom_scheme(WebKitWebContext* context, const std::string& scheme);

// While alive, routes the scheme requests of one web view to its handlers.
class SchemeRoutes {
 public:
  SchemeRoutes(WebKitWebView* view, std::string label,
               std::vector<std::pair<std::string, core::SchemeRequestHandler>> handlers);
  ~SchemeRoutes();
  SchemeRoutes(const SchemeRoutes&) = delete;
  SchemeRoutes& operator=(const SchemeRoutes&) = delete;

  struct Entry;

 private:
  WebKitWebView* view_;
  std::shared_ptr<Entry> entry_;
};

}  // namespace vask::webkit
