// SPDX-License-Identifier: MIT
// A signal handler that lives as long as its owner: connected to a member function with the
// signal's own parameter types (no cast of user data at the call site) and disconnected when
// the connection is destroyed, unless the instance went first.
#pragma once

#include <glib-object.h>

#include <utility>
#include <vector>

namespace vask::glib {

namespace detail {

template <auto Method>
struct SignalTrampoline;

// The signal's C handler: its parameters are the method's, then the owner as user data.
template <typename Owner, typename Result, typename... Args, Result (Owner::*Method)(Args...)>
struct SignalTrampoline<Method> {
  static Result call(Args... args, gpointer owner) {
    return (static_cast<Owner*>(owner)->*Method)(args...);
  }
};

}  // namespace detail

class SignalConnection {
 public:
  SignalConnection() noexcept = default;

  // Connects Method of owner to instance's signal; Method's parameters are the signal's
  // (the emitting instance first) and its result is the signal's.
  template <auto Method, typename Owner>
  [[nodiscard]] static SignalConnection connect(gpointer instance, const char* signal, Owner* owner,
                                                GConnectFlags flags = {}) {
    const gulong id =
        g_signal_connect_data(instance, signal, G_CALLBACK(detail::SignalTrampoline<Method>::call),
                              owner, nullptr, flags);
    return SignalConnection(G_OBJECT(instance), id);
  }

  SignalConnection(SignalConnection&& other) noexcept { take(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      take(other);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  bool connected() const noexcept { return instance_ != nullptr && id_ != 0; }

  void disconnect() noexcept {
    if (instance_ == nullptr) return;
    g_object_remove_weak_pointer(instance_, weak_slot());
    if (id_ != 0) g_signal_handler_disconnect(instance_, id_);
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  SignalConnection(GObject* instance, gulong id) noexcept : instance_(instance), id_(id) {
    // The instance may be finalised first (a widget destroyed with its window): the weak
    // pointer clears instance_, and there is nothing left to disconnect.
    if (instance_ != nullptr) g_object_add_weak_pointer(instance_, weak_slot());
  }

  gpointer* weak_slot() noexcept { return reinterpret_cast<gpointer*>(&instance_); }

  void take(SignalConnection& other) noexcept {
    if (other.instance_ == nullptr) return;
    g_object_remove_weak_pointer(other.instance_, other.weak_slot());
    instance_ = std::exchange(other.instance_, nullptr);
    id_ = std::exchange(other.id_, 0);
    g_object_add_weak_pointer(instance_, weak_slot());
  }

  GObject* instance_ = nullptr;
  gulong id_ = 0;
};

// The connections an owner holds; all are disconnected with it.
class SignalConnections {
 public:
  template <auto Method, typename Owner>
  void connect(gpointer instance, const char* signal, Owner* owner, GConnectFlags flags = {}) {
    connections_.push_back(SignalConnection::connect<Method>(instance, signal, owner, flags));
  }
  void add(SignalConnection connection) { connections_.push_back(std::move(connection)); }
  void disconnect_all() noexcept { connections_.clear(); }

 private:
  std::vector<SignalConnection> connections_;
};

}  // namespace vask::glib
