// SPDX-License-Identifier: MIT
// The page half of the bridge: the scripts injected at document start into the top frame of
// every web view, rendered with the values of this run.
#pragma once

#include <string>
#include <vector>

namespace vask::bridge {

struct PageScriptValues {
  std::string invoke_key;
  std::string window_label;
  std::string webview_label;
  std::string os_name = "linux";
  // Scheme of the addresses convertFileSrc builds on systems that serve custom schemes as
  // subdomains of localhost.
  std::string web_scheme = "http";
  std::string fetch_command = "plugin:__vask_channel__|fetch";
  bool freeze_prototype = false;
  bool zoom_hotkeys = false;
};

// The document-start scripts of one web view in injection order, each for the top frame only
// and the page's own script world: the message channel (window.ipc), the bridge object, the
// invoke transport, the metadata, the main script, then the path, event, drag-region and print
// scripts, and the zoom-hotkey script when asked for.
//
// The message-channel script binds window.webkit.messageHandlers.ipc.postMessage when the "ipc"
// handler is registered in the page's world. When it is registered in an isolated world
// instead, inject message_relay_script() into that world of the top frame at document start:
// window.ipc then dispatches each text on the top window as the detail of a CustomEvent
// "__vaskIpcRelay__", synchronously, and the relay passes it on and hides it from the page's
// listeners. Frames of other origins cannot dispatch on the top window; same-origin frames can,
// as they can reach everything else of the top page.
//
// The invoke key appears in the invoke script only.
std::vector<std::string> render_page_scripts(const PageScriptValues& values);

std::string message_relay_script();

// For the isolated world of every frame, with a handler "vaskHistory" registered in that
// world: posts "back" or "forward" for each Alt+Left or Alt+Right press the page did not
// prevent.
std::string history_keys_script();

// For the top frame, in a world of its own: focuses the first (forward) or last element of the
// document's Tab order.
std::string tab_wrap_script(bool forward);

}  // namespace vask::bridge
