// SPDX-License-Identifier: MIT
#include "shell/platform/shell.h"

namespace vask::platform {

// Out of line, so the class's virtual table has one home.
Shell::~Shell() = default;

}  // namespace vask::platform
