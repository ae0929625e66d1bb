// SPDX-License-Identifier: MIT
// Mnemonic markers in stored menu texts: a single "&" marks the next character, "&&" is a literal
// ampersand.
#pragma once

#include <string>
#include <string_view>

namespace vask::menu {

// The title as displayed: every single "&" dropped, "&&" turned into "&", a trailing "&" dropped.
std::string remove_mnemonic_markers(std::string_view stored);

// The same title in underscore mnemonic syntax ("C&lose" -> "C_lose", "_" -> "__"), so a toolkit
// that uses underscores shows exactly what remove_mnemonic_markers gives.
std::string to_underscore_mnemonic(std::string_view stored);

// Doubles every "&" so that the text shows unchanged after remove_mnemonic_markers.
std::string escape_mnemonic_markers(std::string_view text);

}  // namespace vask::menu
