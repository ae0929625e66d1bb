// SPDX-License-Identifier: MIT
#include "shell/core/extra_button_script.h"

#include "shell/core/number_text.h"

namespace vask::core {
namespace {

const char* js_bool(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string extra_button_script(const ExtraButtonEvent& event) {
  std::string script = "(function(){var x=" + number_text(event.client_x) +
                       ",y=" + number_text(event.client_y) + ";";
  // elementFromPoint returns null for a point outside the viewport; the root element then receives
  // the event.
  script += "var t=document.elementFromPoint(x,y)||document.documentElement;";
  script += std::string("var e=new MouseEvent('") + (event.release ? "mouseup" : "mousedown") +
            "',{button:" + (event.forward ? "4" : "3") +
            ",clientX:x,clientY:y,screenX:" + number_text(event.screen_x) +
            ",screenY:" + number_text(event.screen_y) + ",ctrlKey:" + js_bool(event.ctrl) +
            ",shiftKey:" + js_bool(event.shift) + ",altKey:" + js_bool(event.alt) +
            ",metaKey:" + js_bool(event.meta) +
            ",bubbles:true,cancelable:true,composed:true,view:window});";
  // dispatchEvent returns false when a listener called preventDefault, which works only because
  // the event is created cancelable.
  script += "var go=t.dispatchEvent(e);";
  // Only a release navigates, so one click moves the history by one step at most. The enclosing
  // function keeps the script's variables out of the page's globals.
  if (event.release) script += event.forward ? "if(go)history.forward();" : "if(go)history.back();";
  return script + "})();";
}

}  // namespace vask::core
