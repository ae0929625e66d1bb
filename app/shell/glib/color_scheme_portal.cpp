// SPDX-License-Identifier: MIT
#include "shell/glib/color_scheme_portal.h"

#include <cstring>
#include <utility>

#include "shell/core/color_scheme.h"
#include "shell/glib/portal_start.h"

namespace vask::glib {
namespace {

constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

bool cancelled(const GError* error) {
  return error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

ColorSchemePortal::ColorSchemePortal(GObject* settings)
    : settings_(ref_gobject(settings)), cancellable_(adopt_gobject(g_cancellable_new())) {
  gboolean prefer_dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  toolkit_default_ = prefer_dark != FALSE;
}

std::unique_ptr<ColorSchemePortal> ColorSchemePortal::follow(GObject* settings) {
  if (settings == nullptr) return nullptr;
  // Asked before any window exists and answered while the engine starts; a window waits for the
  // answer (when_known), the start does not. Later changes arrive as signals.
  std::unique_ptr<ColorSchemePortal> self(new ColorSchemePortal(settings));
  g_bus_get(G_BUS_TYPE_SESSION, self->cancellable_.get(), on_bus, self.get());
  return self;
}

void ColorSchemePortal::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &raw);
  GErrorPtr error(raw);
  if (cancelled(error.get())) return;  // the object is gone
  auto* self = static_cast<ColorSchemePortal*>(data);
  if (bus == nullptr) {  // no session bus: the toolkit's settings stay
    self->settle();
    return;
  }
  self->bus_ = adopt_gobject(bus);
  // Started by the client itself (past the guard against waiting for it), as the proxy would.
  start_portal(bus, self->cancellable_.get(), on_started, self);
}

void ColorSchemePortal::on_started(GObject* bus, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  auto reply = adopt_gobject(
      g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(bus), result, &raw));
  GErrorPtr error(raw);
  if (cancelled(error.get())) return;
  auto* self = static_cast<ColorSchemePortal*>(data);
  g_dbus_proxy_new(self->bus_.get(),
                   static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                                G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START),
                   nullptr, kPortalName, kPortalPath, kSettingsInterface, self->cancellable_.get(),
                   on_proxy, self);
}

void ColorSchemePortal::on_proxy(GObject*, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  GDBusProxy* proxy = g_dbus_proxy_new_finish(result, &raw);
  GErrorPtr error(raw);
  if (cancelled(error.get())) return;  // the object is gone
  auto* self = static_cast<ColorSchemePortal*>(data);
  if (proxy == nullptr) {  // no session bus: the toolkit's settings stay
    self->settle();
    return;
  }
  self->proxy_ = adopt_gobject(proxy);
  self->changes_ =
      SignalConnection::connect<&ColorSchemePortal::on_signal>(proxy, "g-signal", self);
  self->read("ReadOne");
}

void ColorSchemePortal::read(const char* method) {
  g_dbus_proxy_call(proxy_.get(), method, g_variant_new("(ss)", kNamespace, kKey),
                    G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), on_reply, this);
}

void ColorSchemePortal::on_reply(GObject* proxy, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  GVariantPtr value(g_dbus_proxy_call_finish(G_DBUS_PROXY(proxy), result, &raw));
  GErrorPtr error(raw);
  if (cancelled(error.get())) return;
  auto* self = static_cast<ColorSchemePortal*>(data);
  // Portals before version 2 have only Read, which wraps the value once more.
  if (!value && !self->asked_read_ &&
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
    self->asked_read_ = true;
    self->read("Read");
    return;
  }
  if (value) self->apply(value.get());
  self->settle();
}

void ColorSchemePortal::when_known(std::function<void()> ready, unsigned bound_ms) {
  if (known_) {
    ready();
    return;
  }
  waiting_.push_back(std::move(ready));
  if (bound_source_ != 0) return;
  bound_source_ = g_timeout_add(bound_ms, G_SOURCE_FUNC(+[](gpointer data) -> gboolean {
                                  auto* self = static_cast<ColorSchemePortal*>(data);
                                  self->bound_source_ = 0;
                                  auto waiting = std::exchange(self->waiting_, {});
                                  for (auto& run : waiting) run();
                                  return G_SOURCE_REMOVE;
                                }),
                                this);
}

void ColorSchemePortal::settle() {
  known_ = true;
  if (bound_source_ != 0) g_source_remove(std::exchange(bound_source_, 0));
  auto waiting = std::exchange(waiting_, {});
  for (auto& ready : waiting) ready();
}

ColorSchemePortal::~ColorSchemePortal() {
  g_cancellable_cancel(cancellable_.get());
  if (bound_source_ != 0) g_source_remove(bound_source_);
}

void ColorSchemePortal::on_signal(GDBusProxy*, const char*, const char* signal,
                                  GVariant* parameters) {
  if (std::strcmp(signal, "SettingChanged") != 0 ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
    return;
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  GVariantPtr owned(value);
  if (std::strcmp(name_space, kNamespace) == 0 && std::strcmp(key, kKey) == 0) apply(value);
}

void ColorSchemePortal::apply(GVariant* value) {
  // The value comes as a uint32 inside one or more variants (and a reply's tuple).
  GVariantPtr current(g_variant_ref(value));
  while (current) {
    if (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_UINT32)) break;
    if (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT) ||
        (g_variant_is_container(current.get()) && g_variant_n_children(current.get()) == 1))
      current.reset(g_variant_get_child_value(current.get(), 0));
    else
      return;
  }
  if (!current) return;
  auto scheme = core::color_scheme_from_portal(g_variant_get_uint32(current.get()));
  if (!scheme) return;
  const gboolean dark = core::prefer_dark(*scheme, toolkit_default_) ? TRUE : FALSE;
  gboolean now = FALSE;
  g_object_get(settings_.get(), "gtk-application-prefer-dark-theme", &now, nullptr);
  if ((now != FALSE) != (dark != FALSE))
    g_object_set(settings_.get(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace vask::glib
