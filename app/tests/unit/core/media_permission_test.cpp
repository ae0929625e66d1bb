// SPDX-License-Identifier: MIT
#include "shell/core/media_permission.h"

#include <gtest/gtest.h>

namespace vask::core {
namespace {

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

}  // namespace
}  // namespace vask::core
