// SPDX-License-Identifier: MIT
#include "shell/webkit/page_policy.h"

#include "shell/core/displayable_scheme.h"

namespace vask::webkit {

namespace {

void decide_navigation(const PagePolicy& policy, WebKitNavigationPolicyDecision* decision);
void decide_response(WebKitResponsePolicyDecision* decision);

}  // namespace

gboolean PagePolicy::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) const {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      decide_navigation(*this, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // No window is ever opened for the page.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

namespace {

void decide_navigation(const PagePolicy& policy, WebKitNavigationPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  WebKitURIRequest* request =
      action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr || *uri == '\0') {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return;
  }
  // A scheme the view cannot show (mailto:, tel:, one nobody serves) would replace the page
  // with the engine's error text; the page stays instead and nothing else is started.
  if (!core::web_view_displays(uri, policy.own_schemes)) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return;
  }
  if (!policy.allowed || policy.allowed(uri))
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  else
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
}

void decide_response(WebKitResponsePolicyDecision* decision) {
  // Never a download: what the engine can show is shown, an attachment too; anything else is
  // ignored, so the page that was there stays.
  if (webkit_response_policy_decision_is_mime_type_supported(decision))
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  else
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
}

}  // namespace

}  // namespace vask::webkit
