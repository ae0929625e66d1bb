// SPDX-License-Identifier: MIT
#include "shell/core/media_permission.h"

#include "shell/core/fill_in.h"

#include "shell/core/translate.h"

namespace vask::core {

// Words the permission question for an origin and keeps the answers in memory, keyed by origin and
// devices. The origin is inserted as plain text, after translation.
std::string media_permission_question(const std::string& origin, MediaRequestKind kind) {
  const char* question = kind.camera && kind.microphone
                             ? translate("Allow \u201c%s\u201d to use your camera and microphone?")
                         : kind.camera ? translate("Allow \u201c%s\u201d to use your camera?")
                                       : translate("Allow \u201c%s\u201d to use your microphone?");
  return fill_in(question, origin);
}

namespace {

// Camera is 1, microphone 2 and both 3, so an answer for the camera alone does not settle a
// request for both.
int devices(MediaRequestKind kind) { return (kind.camera ? 1 : 0) | (kind.microphone ? 2 : 0); }

}  // namespace

std::optional<bool> MediaDecisions::find(const std::string& origin, MediaRequestKind kind) const {
  auto it = answers_.find({origin, devices(kind)});
  // No value means never asked; a remembered refusal comes back as false.
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

void MediaDecisions::remember(const std::string& origin, MediaRequestKind kind, bool allowed) {
  answers_[{origin, devices(kind)}] = allowed;
}

}  // namespace vask::core
