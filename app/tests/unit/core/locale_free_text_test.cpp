// SPDX-License-Identifier: MIT
// Texts the shell hands to pages stay the same under a locale whose decimal separator is a
// comma (gtk_init switches the process to the user's locale).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

#include "shell/core/extra_button_script.h"
#include "shell/core/number_text.h"

namespace vask::core {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each test runs with the process locale set to German, where the C library prints 12.5 as 12,5,
// and checks that numbers in scripts and JSON keep their point. SetUp saves the old locale,
// switches and proves the comma is in effect, so a test cannot pass under a locale that changes
// nothing. TearDown puts the old one back for the tests that follow.
class GermanLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null argument only asks for the current name. It is copied into a string because a later
    // setlocale call may overwrite the returned buffer.
    previous_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
      GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine (tools/install-deps.sh)";
    // The fault this guards against: the C library now writes 12,5.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 12.5);
    ASSERT_STREQ(probe, "12,5");
  }
  // GoogleTest calls this even after a skip in SetUp, and the name has been saved by then.
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

 private:
  std::string previous_;
};

TEST_F(GermanLocale, NumbersKeepTheDecimalPoint) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers get no fraction and long ones no grouping marks. Infinity and NaN become null,
  // since JSON has no number for them.
  const Case cases[] = {{0, "0"},
                        {1.5, "1.5"},
                        {-12.25, "-12.25"},
                        {2, "2"},
                        {1e21, "1e+21"},
                        {0.1, "0.1"},
                        {1234567.5, "1234567.5"},
                        {std::numeric_limits<double>::infinity(), "null"},
                        {std::numeric_limits<double>::quiet_NaN(), "null"}};
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

TEST_F(GermanLocale, ExtraButtonScriptIsValidScript) {
  ExtraButtonEvent back;
  // A release gives mouseup and the history step; the press further down gives mousedown and no
  // step.
  back.release = true;
  back.client_x = 12.5;
  back.client_y = 120.25;
  back.screen_x = 1012.5;
  back.screen_y = 300;
  back.shift = true;
  const std::string script = extra_button_script(back);
  EXPECT_THAT(script, HasSubstr("var x=12.5,y=120.25;"));
  EXPECT_THAT(script, HasSubstr("'mouseup',{button:3,"));
  EXPECT_THAT(script, HasSubstr("screenX:1012.5,screenY:300,"));
  EXPECT_THAT(script, HasSubstr("ctrlKey:false,shiftKey:true,altKey:false,metaKey:false"));
  EXPECT_THAT(script, HasSubstr("if(go)history.back();"));
  // With a decimal comma, 12.5 and 1012.5 would both leave ",5" in the script.
  EXPECT_THAT(script, Not(HasSubstr(",5")));

  ExtraButtonEvent forward;
  forward.forward = true;  // a press: dispatched, no history step
  const std::string press = extra_button_script(forward);
  EXPECT_THAT(press, HasSubstr("'mousedown',{button:4,"));
  EXPECT_THAT(press, Not(HasSubstr("history.")));
}

}  // namespace
}  // namespace vask::core
