// SPDX-License-Identifier: MIT
#include "shell/glib/signal_connection.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/glib/gobject_ptr.h"

namespace vask::glib {

// signal_connection_twin.cpp: handlers named as this file's, in its own anonymous namespace.
SignalConnections connect_twin_handlers(GSimpleAction* action, std::vector<std::string>* log);
int twin_activations();

namespace {

// Plain GIO signals with arguments: GSimpleAction's "activate" (a GVariant) and GMenuModel's
// "items-changed" (three ints).
struct Listener {
  // Counts the calls and keeps the latest text, so a test can tell a handler that did not run from
  // one that ran with the wrong argument.
  int activations = 0;
  std::string last;
  int changes = 0;
  void on_activate(GSimpleAction*, GVariant* parameter) {
    ++activations;
    last = parameter != nullptr ? g_variant_get_string(parameter, nullptr) : "";
  }
  void on_items_changed(GMenuModel*, int position, int removed, int added) {
    // Adding up the three numbers shows that each one arrived, as a lost or swapped-in value would
    // change the sum.
    changes += position + removed + added;
  }
};

// The action is declared with a string parameter, so activations must carry a string, which is
// what the handlers read from the variant.
GObjectPtr<GSimpleAction> string_action() {
  return GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("go", G_VARIANT_TYPE_STRING));
}

// The inner block ends the connection while the action and the listener both live on, so the
// unchanged count after it can come only from the disconnect.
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
    // The moved-from connection must give up its handler. It is destroyed at the end of this
    // block, and the appends below still have to reach the listener.
    kept = std::move(connection);
    EXPECT_FALSE(connection.connected());  // NOLINT(bugprone-use-after-move): moved-from state
  }
  g_menu_append(menu.get(), "one", nullptr);  // position 0, removed 0, added 1
  g_menu_append(menu.get(), "two", nullptr);  // position 1, removed 0, added 1
  // The first append adds 0 + 0 + 1 and the second 1 + 0 + 1, together 3. A handler left connected
  // would add another 2 + 0 + 1 for the third item and make it 6.
  EXPECT_EQ(listener.changes, 3);
  kept.disconnect();
  g_menu_append(menu.get(), "three", nullptr);
  EXPECT_EQ(listener.changes, 3);
}

TEST(SignalConnection, InstanceFinalisedFirstLeavesNothingToDisconnect) {
  Listener listener;
  // Declared outside the block so that it outlives the action, the reverse of the usual order.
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

TEST(SignalConnection, DisposedButStillHeldInstanceLeavesNothingToDisconnect) {
  // A widget destroyed with its window while its owner still holds a reference: disposing
  // dropped the handlers, so the connection must not disconnect its id later.
  auto action = string_action();
  Listener listener;
  auto connection =
      SignalConnection::connect<&Listener::on_activate>(action.get(), "activate", &listener);
  // Disposing destroys the signal handlers although the test still holds its reference, so the
  // connection cannot rely on the object's lifetime alone to know its state.
  g_object_run_dispose(G_OBJECT(action.get()));
  EXPECT_FALSE(connection.connected());
}

// Writes its own deletion to the log, so the order of calls and deletion can be compared as one
// list. The log is borrowed and has to outlive the object.
struct Owned {
  std::vector<std::string>* log;
  ~Owned() { log->push_back("deleted"); }
  void on_activate(GSimpleAction*, GVariant* parameter) {
    log->push_back(g_variant_get_string(parameter, nullptr));
  }
};

// A free function gets its data as the last argument, after those of the signal, and with its real
// type.
void first_in_line(GSimpleAction*, GVariant*, std::vector<std::string>* log) {
  log->push_back("after");
}

TEST(SignalConnection, OwnedDataGoesWithTheHandler) {
  std::vector<std::string> log;
  auto action = string_action();
  // The unique_ptr hands the object to the connection. Disconnecting deletes it at once, so
  // "deleted" follows "one" and the second activation leaves no entry.
  auto connection = SignalConnection::connect<&Owned::on_activate>(
      action.get(), "activate", std::unique_ptr<Owned>(new Owned{&log}));
  g_action_activate(G_ACTION(action.get()), g_variant_new_string("one"));
  connection.disconnect();
  g_action_activate(G_ACTION(action.get()), g_variant_new_string("two"));
  EXPECT_EQ(log, (std::vector<std::string>{"one", "deleted"}));

  // Kept for the instance's life: deleted when it is disposed, not before.
  log.clear();
  // No connection is kept here, so nothing can end the handler early. Dropping the last reference
  // to the action is what deletes the object.
  connect_for_life<&Owned::on_activate>(action.get(), "activate",
                                        std::unique_ptr<Owned>(new Owned{&log}));
  g_action_activate(G_ACTION(action.get()), g_variant_new_string("three"));
  EXPECT_EQ(log, (std::vector<std::string>{"three"}));
  action.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"three", "deleted"}));
}

TEST(SignalConnection, FreeFunctionWithTypedDataConnectedAfter) {
  std::vector<std::string> log;
  auto action = string_action();
  auto owned = std::unique_ptr<Owned>(new Owned{&log});
  SignalConnections connections;
  // Connected first, but after: it runs once the ordinary handlers have.
  connections.connect<&first_in_line>(action.get(), "activate", &log, G_CONNECT_AFTER);
  // This time a bare pointer is passed, so the connection only borrows the object. Disconnecting
  // must not delete it, and it is still alive when the log is compared, which is why no "deleted"
  // appears there.
  connections.connect<&Owned::on_activate>(action.get(), "activate", owned.get());
  g_action_activate(G_ACTION(action.get()), g_variant_new_string("plain"));
  connections.disconnect_all();
  g_action_activate(G_ACTION(action.get()), g_variant_new_string("gone"));
  EXPECT_EQ(log, (std::vector<std::string>{"plain", "after"}));
}

// Both sets sit on one action, and a single activation must reach each handler once. If the equal
// names were mixed up, one file's handler would run in place of the other's.
TEST(SignalConnection, SameNamedHandlersOfTwoFilesStayApart) {
  auto action = string_action();
  Listener listener;
  std::vector<std::string> log;
  SignalConnections ours;
  ours.connect<&Listener::on_activate>(action.get(), "activate", &listener);
  ours.connect<&first_in_line>(action.get(), "activate", &log, G_CONNECT_AFTER);
  auto theirs = connect_twin_handlers(action.get(), &log);
  g_action_activate(G_ACTION(action.get()), g_variant_new_string("x"));
  EXPECT_EQ(listener.activations, 1);
  // The twin's count reads 100 after one activation where this file's listener reads 1, so a call
  // that went to the wrong handler shows in the numbers.
  EXPECT_EQ(twin_activations(), 100);
  EXPECT_EQ(log, (std::vector<std::string>{"after", "twin after"}));
}

}  // namespace
}  // namespace vask::glib
