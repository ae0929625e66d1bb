// SPDX-License-Identifier: MIT
#include "shell/gtk/color_scheme_portal.h"

#include <cstring>

#include "shell/core/color_scheme.h"

namespace vask::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr int kCallTimeoutMs = 1000;

// A reply's value, or nothing when the call failed; unknown tells a portal without the method.
GVariantPtr call(GDBusProxy* proxy, const char* method, bool& unknown) {
  GError* raw = nullptr;
  GVariant* reply = g_dbus_proxy_call_sync(proxy, method, g_variant_new("(ss)", kNamespace, kKey),
                                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
  GErrorPtr error(raw);
  unknown = error && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
  return GVariantPtr(reply);
}

}  // namespace

ColorSchemePortal::ColorSchemePortal(GtkSettings* settings) : settings_(ref_gobject(settings)) {
  gboolean prefer_dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  toolkit_default_ = prefer_dark != FALSE;
}

std::unique_ptr<ColorSchemePortal> ColorSchemePortal::follow(GtkSettings* settings) {
  if (settings == nullptr) return nullptr;
  // Asked once before any window exists, so the first page already starts in the desktop's
  // style; later changes arrive as signals.
  GError* raw = nullptr;
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_sync(
      G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr, kPortalName,
      kPortalPath, kSettingsInterface, nullptr, &raw);
  GErrorPtr error(raw);
  if (proxy == nullptr) return nullptr;  // no session bus: the toolkit's settings stay
  std::unique_ptr<ColorSchemePortal> self(new ColorSchemePortal(settings));
  self->proxy_ = adopt_gobject(proxy);
  self->signal_handler_ = g_signal_connect(proxy, "g-signal", G_CALLBACK(on_signal), self.get());
  bool unknown = false;
  GVariantPtr value = call(proxy, "ReadOne", unknown);
  // Portals before version 2 have only Read, which wraps the value once more.
  if (!value && unknown) value = call(proxy, "Read", unknown);
  if (value) self->apply(value.get());
  return self;
}

ColorSchemePortal::~ColorSchemePortal() {
  if (proxy_ && signal_handler_ != 0) g_signal_handler_disconnect(proxy_.get(), signal_handler_);
}

void ColorSchemePortal::on_signal(GDBusProxy*, const char*, const char* signal,
                                  GVariant* parameters, gpointer data) {
  if (std::strcmp(signal, "SettingChanged") != 0 ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
    return;
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  GVariantPtr owned(value);
  if (std::strcmp(name_space, kNamespace) == 0 && std::strcmp(key, kKey) == 0)
    static_cast<ColorSchemePortal*>(data)->apply(value);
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

}  // namespace vask::gtk
