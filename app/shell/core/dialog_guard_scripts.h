// SPDX-License-Identifier: MIT
// Page scripts that keep the page's alert, confirm and prompt to the application's own origin.
//
// The engine does not say which frame opened a dialog, so each dialog the shell shows needs a
// permit posted just before it by a frame of the top page's origin. The page script wraps the
// three functions in every frame: before calling the engine's, a wrapper dispatches a
// "__vaskDialogPermit__" event on its window with "<kind>\n<message>" as the detail. The permit
// script, in an isolated world of every frame whose origin is the top's, passes that detail to
// the message handler kDialogPermitHandler. Frames of other origins post nothing, whatever they
// call (an original from a fresh about:blank frame included), so the shell refuses their
// dialogs. Both run at document start, before the page's own scripts.
#pragma once

#include <string>
#include <string_view>

namespace vask::core {

inline constexpr char kDialogPermitHandler[] = "vaskDialogPermit";
inline constexpr char kDialogPermitWorld[] = "vask-dialog-permit";

// Page world, all frames.
const char* dialog_wrapper_script();
// Isolated world kDialogPermitWorld, all frames.
const char* dialog_permit_script();
// Page world, top frame: window.close() does nothing (the client keeps its one window), so
// window.closed stays false.
const char* window_close_script();

// The permit a wrapper posts for a dialog of `kind` ("alert", "confirm", "prompt").
std::string dialog_permit(std::string_view kind, std::string_view message);

}  // namespace vask::core
