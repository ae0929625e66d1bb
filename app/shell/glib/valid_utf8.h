// SPDX-License-Identifier: MIT
// Text from a page or a server made fit for a label: invalid UTF-8 replaced, never dropped whole.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

#include "shell/glib/gobject_ptr.h"

namespace vask::glib {

inline std::string valid_utf8(std::string_view text) {
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid ? std::string(valid.get()) : std::string();
}

}  // namespace vask::glib
