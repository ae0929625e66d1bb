// SPDX-License-Identifier: MIT
#include "shell/glib/portal_start.h"

namespace vask::glib {
namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
// A name no service provides: the bus answers a request to start it with ServiceUnknown at once,
// which a proxy takes as "not started" and goes on to ask who owns the name.
constexpr const char* kUnstartedName = "org.freedesktop.portal.Desktop.NotStarted";
// Marks the client's own start request, which the guard lets through.
constexpr const char* kOwnRequest = "vask-own-portal-start";

bool portal_running(GDBusConnection* bus) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, kBusName, kBusPath, kBusName, "NameHasOwner", g_variant_new("(s)", kPortalName),
      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned != FALSE;
}

// Runs on the bus's worker thread, for every message in either direction.
GDBusMessage* answer_portal_start_at_once(GDBusConnection*, GDBusMessage* message,
                                          gboolean incoming, gpointer) {
  if (incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
      g_strcmp0(g_dbus_message_get_destination(message), kBusName) != 0 ||
      g_strcmp0(g_dbus_message_get_member(message), "StartServiceByName") != 0 ||
      g_object_get_data(G_OBJECT(message), kOwnRequest) != nullptr)
    return message;
  GVariant* body = g_dbus_message_get_body(message);
  if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(su)"))) return message;
  const char* name = nullptr;
  guint32 flags = 0;
  g_variant_get(body, "(&su)", &name, &flags);
  if (g_strcmp0(name, kPortalName) != 0) return message;
  // The message is locked once sent; the changed one is a copy with the same serial.
  GDBusMessage* changed = g_dbus_message_copy(message, nullptr);
  g_object_unref(message);
  if (changed == nullptr) return nullptr;
  g_dbus_message_set_body(changed, g_variant_new("(su)", kUnstartedName, flags));
  return changed;
}

}  // namespace

PortalStartGuard::PortalStartGuard() {
  bus_ = adopt_gobject(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus_ || portal_running(bus_.get())) {
    bus_.reset();
    return;
  }
  filter_ = g_dbus_connection_add_filter(bus_.get(), answer_portal_start_at_once, nullptr, nullptr);
}

PortalStartGuard::~PortalStartGuard() {
  if (bus_ && filter_ != 0) g_dbus_connection_remove_filter(bus_.get(), filter_);
}

void start_portal(GDBusConnection* bus, GCancellable* cancellable, GAsyncReadyCallback done,
                  gpointer data) {
  auto message = adopt_gobject(
      g_dbus_message_new_method_call(kBusName, kBusPath, kBusName, "StartServiceByName"));
  g_dbus_message_set_body(message.get(), g_variant_new("(su)", kPortalName, 0u));
  g_object_set_data(G_OBJECT(message.get()), kOwnRequest, GINT_TO_POINTER(1));
  g_dbus_connection_send_message_with_reply(bus, message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1,
                                            nullptr, cancellable, done, data);
}

}  // namespace vask::glib
