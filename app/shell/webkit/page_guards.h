// SPDX-License-Identifier: MIT
// What a page, or a frame inside it, may not raise over the window: the print dialog, and a
// credentials prompt for a server other than the top page's own.
#pragma once

#include "shell/webkit/engine.h"

#include <string>
#include <string_view>

namespace vask::webkit {

// No print dialog from any frame, whatever calls print: the request is refused unseen.
void refuse_printing(WebKitWebView* view);

// HTTP authentication: prompt (the client's credentials dialog, which names the host and port
// that ask and offers no "remember") only for a challenge from the top page's own origin or from
// the target of the main-frame load under way (a link or redirect to another application behind
// authentication: that target is the next top page); a challenge from any other origin goes on
// without credentials, so that request gets its 401 and the user sees nothing.
using CredentialsPrompt = void (*)(WebKitWebView* view, WebKitAuthenticationRequest* request);
void limit_authentication_to_top_origin(WebKitWebView* view, CredentialsPrompt prompt);

// Whether a challenge from challenger_origin may prompt on a page at top_uri while the main
// frame loads loading_uri (null when no main-frame load is under way); origins as
// scheme://host[:port].
bool may_prompt_for(std::string_view challenger_origin, const char* top_uri,
                    const char* loading_uri = nullptr);

}  // namespace vask::webkit
