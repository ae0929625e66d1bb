// SPDX-License-Identifier: MIT
// A signal handler that lives as long as its owner: connected to a member function with the
// signal's own parameter types (no cast of user data at the call site) and disconnected when
// the connection is destroyed, unless the instance went first.
#pragma once

#include <glib-object.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace vask::glib {

namespace detail {

// The signal's C handler. Matched on the handler's type as a parameter of its own: GCC 12 gives
// a specialisation deduced from the handler alone external linkage, so two files' handlers of
// the same name in anonymous namespaces would share one trampoline.
template <auto Handler, typename Signature = decltype(Handler)>
struct SignalTrampoline;

// A member function: its parameters are the signal's, then the owner comes as user data.
template <auto Method, typename Owner, typename Result, typename... Args>
struct SignalTrampoline<Method, Result (Owner::*)(Args...)> {
  using Data = Owner;
  static Result call(Args... args, gpointer owner) {
    return (static_cast<Owner*>(owner)->*Method)(args...);
  }
};

template <auto Method, typename Owner, typename Result, typename... Args>
struct SignalTrampoline<Method, Result (Owner::*)(Args...) const> {
  using Data = const Owner;
  static Result call(Args... args, gpointer owner) {
    return (static_cast<const Owner*>(owner)->*Method)(args...);
  }
};

// A free function takes the signal's parameters and then its data, typed.
template <typename... Types>
struct TypeList {};

template <typename Done, typename... Rest>
struct SplitLast;
template <typename... Done, typename Last>
struct SplitLast<TypeList<Done...>, Last> {
  using Init = TypeList<Done...>;
  using Tail = Last;
};
template <typename... Done, typename Next, typename... Rest>
struct SplitLast<TypeList<Done...>, Next, Rest...> : SplitLast<TypeList<Done..., Next>, Rest...> {};

template <auto Function, typename Result, typename DataPointer, typename ArgList>
struct FunctionTrampoline;
template <auto Function, typename Result, typename DataPointer, typename... Args>
struct FunctionTrampoline<Function, Result, DataPointer, TypeList<Args...>> {
  static_assert(std::is_pointer_v<DataPointer>, "the handler's last parameter is its data");
  using Data = std::remove_pointer_t<DataPointer>;
  static Result call(Args... args, gpointer data) {
    return Function(args..., static_cast<DataPointer>(data));
  }
};

template <auto Function, typename Result, typename... Params>
struct SignalTrampoline<Function, Result (*)(Params...)>
    : FunctionTrampoline<Function, Result, typename SplitLast<TypeList<>, Params...>::Tail,
                         typename SplitLast<TypeList<>, Params...>::Init> {};

// Connect flags the trampolines can serve: a swapped handler would get its data first.
inline GConnectFlags checked(GConnectFlags flags) {
  g_return_val_if_fail((flags & G_CONNECT_SWAPPED) == 0,
                       static_cast<GConnectFlags>(flags & ~G_CONNECT_SWAPPED));
  return flags;
}

template <typename Data, typename Deleter>
void delete_owned(gpointer data, GClosure*) {
  Deleter()(static_cast<Data*>(data));
}

}  // namespace detail

class SignalConnection {
 public:
  SignalConnection() noexcept = default;

  // Connects Handler to instance's signal with data as its user data: a member function of
  // data's type, or a free function whose last parameter is data's pointer type. Handler's
  // other parameters are the signal's (the emitting instance first) and its result is the
  // signal's. G_CONNECT_AFTER is the only flag that applies.
  template <auto Handler, typename Data>
  [[nodiscard]] static SignalConnection connect(gpointer instance, const char* signal, Data* data,
                                                GConnectFlags flags = {}) {
    static_assert(std::is_convertible_v<Data*, typename detail::SignalTrampoline<Handler>::Data*>,
                  "the handler does not take this data");
    const gulong id = g_signal_connect_data(
        instance, signal, G_CALLBACK(detail::SignalTrampoline<Handler>::call),
        const_cast<std::remove_const_t<Data>*>(data), nullptr, detail::checked(flags));
    return SignalConnection(G_OBJECT(instance), id);
  }

  // The same with data the handler owns: it is deleted when the handler goes, disconnected or
  // with the instance (its handlers go when it is disposed, before it is finalised). The data
  // must hold no connection to the same instance: it is deleted while that drops its handlers.
  template <auto Handler, typename Data, typename Deleter>
  [[nodiscard]] static SignalConnection connect(gpointer instance, const char* signal,
                                                std::unique_ptr<Data, Deleter> data,
                                                GConnectFlags flags = {}) {
    static_assert(std::is_convertible_v<Data*, typename detail::SignalTrampoline<Handler>::Data*>,
                  "the handler does not take this data");
    const gulong id = g_signal_connect_data(
        instance, signal, G_CALLBACK(detail::SignalTrampoline<Handler>::call), data.release(),
        detail::delete_owned<Data, Deleter>, detail::checked(flags));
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

  // False once disconnected, and once the instance is disposed: its handlers went with it.
  bool connected() const noexcept { return instance_ != nullptr && id_ != 0; }

  void disconnect() noexcept {
    if (instance_ == nullptr) return;
    g_object_remove_weak_pointer(instance_, weak_slot());
    if (id_ != 0) g_signal_handler_disconnect(instance_, id_);
    instance_ = nullptr;
    id_ = 0;
  }

  // Leaves the handler connected for the rest of the instance's life.
  void keep_with_instance() && noexcept {
    if (instance_ != nullptr) g_object_remove_weak_pointer(instance_, weak_slot());
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  SignalConnection(GObject* instance, gulong id) noexcept : instance_(instance), id_(id) {
    // The instance may be disposed first (a widget destroyed with its window, even one still
    // held): the weak pointer clears instance_, and there is nothing left to disconnect.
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
  template <auto Handler, typename Data>
  void connect(gpointer instance, const char* signal, Data* data, GConnectFlags flags = {}) {
    connections_.push_back(SignalConnection::connect<Handler>(instance, signal, data, flags));
  }
  void add(SignalConnection connection) { connections_.push_back(std::move(connection)); }
  void disconnect_all() noexcept { connections_.clear(); }

 private:
  std::vector<SignalConnection> connections_;
};

// Connects Handler for as long as instance lives, owning data: for a handler of a dialog or
// action that nothing else refers to.
template <auto Handler, typename Data, typename Deleter>
void connect_for_life(gpointer instance, const char* signal, std::unique_ptr<Data, Deleter> data,
                      GConnectFlags flags = {}) {
  SignalConnection::connect<Handler>(instance, signal, std::move(data), flags).keep_with_instance();
}

}  // namespace vask::glib
