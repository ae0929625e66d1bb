// SPDX-License-Identifier: MIT
// The question put to the user when a site asks for the camera or the microphone.
#pragma once

#include <string>

namespace vask::core {

struct MediaRequestKind {
  bool camera = false;
  bool microphone = false;
};

// The question for an origin in the user's language, e.g.
// "Allow “https://a.example” to use your camera?".
std::string media_permission_question(const std::string& origin, MediaRequestKind kind);

}  // namespace vask::core
