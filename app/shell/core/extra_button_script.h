// SPDX-License-Identifier: MIT
// The script that hands the back and forward mouse buttons to the page as DOM mouse events and
// goes back or forward in the history when the page does not prevent the mouseup.
#pragma once

#include <string>

namespace vask::core {

struct ExtraButtonEvent {
  bool release = false;               // mouseup, else mousedown
  bool forward = false;               // DOM button 4 (forward), else 3 (back)
  double client_x = 0, client_y = 0;  // CSS pixels in the view
  double screen_x = 0, screen_y = 0;
  bool ctrl = false, shift = false, alt = false, meta = false;
};

std::string extra_button_script(const ExtraButtonEvent& event);

}  // namespace vask::core
