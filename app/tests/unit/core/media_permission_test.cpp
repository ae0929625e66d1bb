// SPDX-License-Identifier: MIT
#include "shell/core/media_permission.h"

#include <gtest/gtest.h>

namespace vask::core {
namespace {

// The first test checks the wording of the permission question, the second the memory of the
// answers. MediaDecisions files an answer under the origin together with the exact set of devices,
// so find gives nothing until that very pair has been remembered. In each request kind the first
// flag is the camera and the second the microphone.
TEST(MediaPermission, QuestionNamesOriginAndDevices) {
  EXPECT_EQ(media_permission_question("https://a.example", {true, false}),
            "Allow \u201chttps://a.example\u201d to use your camera?");
  EXPECT_EQ(media_permission_question("https://a.example", {false, true}),
            "Allow \u201chttps://a.example\u201d to use your microphone?");
  EXPECT_EQ(media_permission_question("https://a.example", {true, true}),
            "Allow \u201chttps://a.example\u201d to use your camera and microphone?");
  // The page's origin is text, never a format.
  EXPECT_EQ(media_permission_question("https://%s.example", {true, false}),
            "Allow \u201chttps://%s.example\u201d to use your camera?");
}

TEST(MediaPermission, AnswersAreKeptByOriginAndDevices) {
  MediaDecisions decisions;
  const MediaRequestKind camera{true, false}, microphone{false, true}, both{true, true};
  decisions.remember("https://a.example", camera, true);
  decisions.remember("https://a.example", microphone, false);
  EXPECT_EQ(decisions.find("https://a.example", camera), true);
  // A remembered refusal is a value too: an empty optional does not equal false, so this fails if
  // the answer was not kept.
  EXPECT_EQ(decisions.find("https://a.example", microphone), false);
  // Both devices at once were never asked for, nor was another origin (or port).
  EXPECT_EQ(decisions.find("https://a.example", both), std::nullopt);
  EXPECT_EQ(decisions.find("https://a.example:8443", camera), std::nullopt);
  // A later answer for the same origin and devices replaces the earlier one.
  decisions.remember("https://a.example", camera, false);
  EXPECT_EQ(decisions.find("https://a.example", camera), false);
}

}  // namespace
}  // namespace vask::core
