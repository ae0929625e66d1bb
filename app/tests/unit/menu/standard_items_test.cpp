// SPDX-License-Identifier: MIT
#include "shell/menu/standard_items.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/menu/model.h"

namespace vask::menu {
namespace {

// Every row must make an item: a key code the key equivalents do not know would only show when
// an item of that kind is first created.
TEST(StandardItems, EveryKindMakesAnItemWithItsRowsTextAndKey) {
  for (const auto& row : STANDARD_ITEMS) {
    SCOPED_TRACE(std::string(row.text) + " (" + std::to_string(static_cast<int>(row.kind)) + ")");
    auto item = StandardItem::create(row.kind, "App");
    ASSERT_TRUE(item.has_value()) << item.error().message();
    EXPECT_EQ(item->text, row.with_name ? std::string(row.text) + " App" : std::string(row.text));
    EXPECT_EQ(item->key_equivalent.has_value(), !row.key.code.empty());
    if (item->key_equivalent) {
      EXPECT_EQ(item->key_equivalent->code(), row.key.code);
      EXPECT_EQ(item->key_equivalent->modifiers(), row.key.modifiers);
    }
  }
}

}  // namespace
}  // namespace vask::menu
