// SPDX-License-Identifier: MIT
// What the About panel says of the program, the same in every toolkit's panel.
#pragma once

#include <string>

#include "shell/menu/model.h"

namespace vask::menu {

// "short (full)" when both versions are given, else the one given, else empty.
std::string about_version_text(const AboutDetails& details);

}  // namespace vask::menu
