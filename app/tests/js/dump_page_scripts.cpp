// SPDX-License-Identifier: MIT
// Prints the rendered page scripts as JSON for the JavaScript tests:
//   vask_dump_page_scripts <invoke key> <window label> <web-view label> [zoom] [freeze]
// → {"scripts": [...], "relay": "..."}
#include <iostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge/page_scripts.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: vask_dump_page_scripts KEY WINDOW WEBVIEW [zoom] [freeze]\n";
    return 2;
  }
  vask::bridge::PageScriptValues values;
  values.invoke_key = argv[1];
  values.window_label = argv[2];
  values.webview_label = argv[3];
  for (int i = 4; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (flag == "zoom") values.zoom_hotkeys = true;
    if (flag == "freeze") values.freeze_prototype = true;
  }
  nlohmann::json out;
  out["scripts"] = vask::bridge::render_page_scripts(values);
  out["relay"] = vask::bridge::message_relay_script();
  std::cout << out.dump() << '\n';
}
