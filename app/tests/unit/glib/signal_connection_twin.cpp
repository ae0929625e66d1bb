// SPDX-License-Identifier: MIT
// Handlers of the same names as signal_connection_test.cpp's, in an anonymous namespace of
// another file: each file's connections must reach its own.
#include <gio/gio.h>

#include <string>
#include <vector>

#include "shell/glib/signal_connection.h"

namespace vask::glib {
namespace {

struct Listener {
  int activations = 0;
  std::string last;
  int changes = 0;
  void on_activate(GSimpleAction*, GVariant*) { activations += 100; }
};

void first_in_line(GSimpleAction*, GVariant*, std::vector<std::string>* log) {
  log->push_back("twin after");
}

Listener& twin_listener() {
  static Listener listener;
  return listener;
}

}  // namespace

// Connects this file's handlers to action's "activate" (the free one after the others).
SignalConnections connect_twin_handlers(GSimpleAction* action, std::vector<std::string>* log) {
  SignalConnections connections;
  connections.connect<&Listener::on_activate>(action, "activate", &twin_listener());
  connections.connect<&first_in_line>(action, "activate", log, G_CONNECT_AFTER);
  return connections;
}

int twin_activations() { return twin_listener().activations; }

}  // namespace vask::glib
