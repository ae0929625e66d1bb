// SPDX-License-Identifier: MIT
// Numbers as the texts the shell hands to pages (scripts, JSON): always with a decimal point,
// whatever the process's locale says.
#pragma once

#include <string>

namespace vask::core {

// The shortest text that reads back as the same double ("1.5", "0", "-12.25"); JSON's null for
// a value that is not finite.
std::string number_text(double value);

}  // namespace vask::core
