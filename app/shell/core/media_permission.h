// SPDX-License-Identifier: MIT
// The question put to the user when a site asks for the camera or the microphone.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vask::core {

struct MediaRequestKind {
  bool camera = false;
  bool microphone = false;
};

// The question for an origin in the user's language, e.g.
// "Allow “https://a.example” to use your camera?".
std::string media_permission_question(const std::string& origin, MediaRequestKind kind);

// The user's answers for this session, by origin and devices asked for: a site asked again
// for the same devices gets the same answer without a question.
class MediaDecisions {
 public:
  std::optional<bool> find(const std::string& origin, MediaRequestKind kind) const;
  void remember(const std::string& origin, MediaRequestKind kind, bool allowed);

 private:
  using Key = std::pair<std::string, int>;  // origin, devices
  std::map<Key, bool> answers_;
};

}  // namespace vask::core
