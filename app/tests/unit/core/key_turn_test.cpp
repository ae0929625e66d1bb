// SPDX-License-Identifier: MIT
#include "shell/core/key_turn.h"

#include <gtest/gtest.h>

namespace vask::core {
namespace {

// One table checks key_turn, which maps the facts about a key to what is done with it next. After
// the answer, the three flags say whether it is a press, whether the page has the focus and
// whether the page is responsive; the page's role for the key comes last.
struct Case {
  const char* what;
  KeyFacts key;
  KeyTurn turn;
};

TEST(KeyTurn, ThePageFirstUnlessItStalls) {
  using enum KeyAnswer;
  using enum KeyTurn;
  // Neighbouring rows show what decides. For an unanswered press, losing only the responsive flag
  // turns Focus into ShortcutsFirst. For a key handed back, changing only the role from None to
  // Runs turns Shortcuts into Settled.
  const Case cases[] = {
      {"a new key for a responsive page", {Unknown, true, true, true, PageRole::None}, Focus},
      {"a new press for a stalled page",
       {Unknown, true, true, false, PageRole::None},
       ShortcutsFirst},
      {"a stalled page's shortcut that edits is still tried at once",
       {Unknown, true, true, false, PageRole::Edits},
       ShortcutsFirst},
      {"a release for a stalled page waits", {Unknown, false, true, false, PageRole::None}, Focus},
      {"the find bar's entry has the focus", {Unknown, true, false, false, PageRole::None}, Focus},
      {"handed back", {Unhandled, true, true, true, PageRole::None}, Shortcuts},
      {"handed back by a stalled page", {Unhandled, true, true, false, PageRole::Edits}, Shortcuts},
      {"a history key the page script ran", {Unhandled, true, true, true, PageRole::Runs}, Settled},
      {"run while the page stalled", {ActedOn, true, true, true, PageRole::None}, Settled},
      {"its release after it ran", {ActedOn, false, true, true, PageRole::None}, Settled},
  };
  for (const Case& c : cases) EXPECT_EQ(key_turn(c.key), c.turn) << c.what;
}

}  // namespace
}  // namespace vask::core
