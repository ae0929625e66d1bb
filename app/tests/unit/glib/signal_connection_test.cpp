// SPDX-License-Identifier: MIT
#include "shell/glib/signal_connection.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "shell/glib/gobject_ptr.h"

namespace vask::glib {
namespace {

// Plain GIO signals with arguments: GSimpleAction's "activate" (a GVariant) and GMenuModel's
// "items-changed" (three ints).
struct Listener {
  int activations = 0;
  std::string last;
  int changes = 0;
  void on_activate(GSimpleAction*, GVariant* parameter) {
    ++activations;
    last = parameter != nullptr ? g_variant_get_string(parameter, nullptr) : "";
  }
  void on_items_changed(GMenuModel*, int position, int removed, int added) {
    changes += position + removed + added;
  }
};

GObjectPtr<GSimpleAction> string_action() {
  return GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("go", G_VARIANT_TYPE_STRING));
}

TEST(SignalConnection, CallsTheMemberWithTheSignalsArgumentsUntilDestroyed) {
  auto action = string_action();
  Listener listener;
  {
    auto connection =
        SignalConnection::connect<&Listener::on_activate>(action.get(), "activate", &listener);
    EXPECT_TRUE(connection.connected());
    g_action_activate(G_ACTION(action.get()), g_variant_new_string("first"));
    EXPECT_EQ(listener.activations, 1);
    EXPECT_EQ(listener.last, "first");
  }
  g_action_activate(G_ACTION(action.get()), g_variant_new_string("second"));
  EXPECT_EQ(listener.activations, 1) << "the handler outlived its connection";
}

TEST(SignalConnection, SeveralArgumentsAndAMovedConnection) {
  auto menu = GObjectPtr<GMenu>::adopt(g_menu_new());
  Listener listener;
  SignalConnection kept;
  {
    auto connection = SignalConnection::connect<&Listener::on_items_changed>(
        menu.get(), "items-changed", &listener);
    kept = std::move(connection);
    EXPECT_FALSE(connection.connected());  // NOLINT(bugprone-use-after-move): moved-from state
  }
  g_menu_append(menu.get(), "one", nullptr);  // position 0, removed 0, added 1
  g_menu_append(menu.get(), "two", nullptr);  // position 1, removed 0, added 1
  EXPECT_EQ(listener.changes, 3);
  kept.disconnect();
  g_menu_append(menu.get(), "three", nullptr);
  EXPECT_EQ(listener.changes, 3);
}

TEST(SignalConnection, InstanceFinalisedFirstLeavesNothingToDisconnect) {
  Listener listener;
  SignalConnections connections;
  {
    auto action = string_action();
    connections.connect<&Listener::on_activate>(action.get(), "activate", &listener);
    g_action_activate(G_ACTION(action.get()), g_variant_new_string("x"));
  }
  // The action is gone; destroying the connections must not touch it (ASan would tell).
  connections.disconnect_all();
  EXPECT_EQ(listener.activations, 1);
}

}  // namespace
}  // namespace vask::glib
