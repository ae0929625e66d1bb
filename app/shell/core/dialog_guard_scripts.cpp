// SPDX-License-Identifier: MIT
#include "shell/core/dialog_guard_scripts.h"

namespace vask::core {

// Supplies the page scripts as string literals, along with the permit text in C++. Dispatching an
// event is synchronous, so the permit script's listener has posted its message before the wrapper
// calls the engine's dialog. The event name is spelled out in both scripts and must stay the same
// in each.
const char* dialog_wrapper_script() {
  // Everything the wrapper uses is taken before the page runs: a page that replaces String,
  // Reflect or dispatchEvent later changes nothing here.
  return R"js((function () {
  'use strict';
  const apply = Reflect.apply;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Permit = CustomEvent;
  const toText = String;
  const kinds = [['alert', 1], ['confirm', 1], ['prompt', 2]];
  for (let k = 0; k < kinds.length; k++) {
    const kind = kinds[k][0], count = kinds[k][1];
    const original = window[kind];
    if (typeof original !== 'function') continue;
    const wrapper = {
      [kind](...args) {
        // Each argument is made text once, so the permit names what the engine shows.
        const texts = [];
        for (let i = 0; i < count; i++) texts[i] = args[i] === undefined ? '' : toText(args[i]);
        apply(dispatch, window, [new Permit('__vaskDialogPermit__', {detail: kind + '\n' + texts[0]})]);
        return apply(original, this, texts);
      },
    }[kind];
    window[kind] = wrapper;
  }
})();)js";
}

// Reading window.top.origin throws in a frame of another origin, which leaves ours false, so no
// listener is added there. The handler's name repeats kDialogPermitHandler by hand, so the two
// must change together.
const char* dialog_permit_script() {
  return R"js((function () {
  'use strict';
  let ours = false;
  try {
    ours = window === window.top || window.top.origin === window.origin;
  } catch (e) {
    // a frame of another origin
  }
  if (!ours) return;
  const handler = window.webkit.messageHandlers.vaskDialogPermit;
  const send = handler.postMessage.bind(handler);
  window.addEventListener('__vaskDialogPermit__', function (event) {
    if (event.target !== window || typeof event.detail !== 'string') return;
    event.stopImmediatePropagation();
    send(event.detail);
  }, true);
})();)js";
}

// Taking close from an object literal gives a function that is named close and, being a method,
// cannot be called with new.
const char* window_close_script() {
  return R"js((function () {
  'use strict';
  window.close = {close() {}}.close;
})();)js";
}

// Must match the detail the wrapper script builds, as in "confirm\nSure?". No kind holds a line
// break, so the first one ends the kind even when the message has more.
std::string dialog_permit(std::string_view kind, std::string_view message) {
  std::string permit(kind);
  permit += '\n';
  permit += message;
  return permit;
}

}  // namespace vask::core
