// SPDX-License-Identifier: MIT
// Where the page may go and what it may receive: no window is ever opened, a scheme the view
// cannot show leaves the page where it is, the caller judges every other navigation, and a
// response is shown when the engine can show it, never downloaded.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/webkit/engine.h"

namespace vask::webkit {

struct PagePolicy {
  std::vector<std::string> own_schemes;               // the custom schemes the view serves
  std::function<bool(std::string_view uri)> allowed;  // none: every showable one is allowed

  // The view's "decide-policy" answer: always decided here (TRUE).
  gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) const;
};

}  // namespace vask::webkit
