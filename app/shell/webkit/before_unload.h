// SPDX-License-Identifier: MIT
// Whether the user sees a page's before-unload question. Leaving a page is never questioned
// (closing the window, Quit, the page's own navigations), except when the user asked the client
// itself to leave it with a key of its own (reload, back, forward): then the engine puts the
// page's question to the user and the page is left only on yes.
#pragma once

#include "shell/webkit/engine.h"

namespace vask::webkit {

// The user asked to leave the page in view: its next before-unload question goes to the user.
// The mark goes with that question or when the next load starts.
void ask_before_leaving(WebKitWebView* view);

// Takes the mark: true when this before-unload question goes to the user.
bool take_before_unload_question(WebKitWebView* view);

// A load started: the leaving the user asked for is done (or the page had no question).
void forget_before_unload_question(WebKitWebView* view);

}  // namespace vask::webkit
