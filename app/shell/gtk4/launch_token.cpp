// SPDX-License-Identifier: MIT
#include "shell/gtk4/launch_token.h"

#include <gdk/wayland/gdkwayland.h>

#include <optional>
#include <string>

#include "shell/core/activation_token.h"

namespace vask::gtk4 {

namespace {

// GTK's platform data keys: the token under its current name and under the older one.
constexpr const char* kTokenKey = "activation-token";
constexpr const char* kStartupIdKey = "desktop-startup-id";

std::optional<std::string>& xdg_activation_token() {
  static std::optional<std::string> token;
  return token;
}

bool on_wayland() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_WAYLAND_DISPLAY(display);
}

std::optional<std::string> chosen(std::optional<std::string_view> desktop_startup_id) {
  const auto& xdg = xdg_activation_token();
  return core::activation_token(
      {desktop_startup_id, xdg ? std::optional<std::string_view>(*xdg) : std::nullopt},
      on_wayland());
}

// A GtkApplication whose platform data (what a second start sends the running one) carries
// the chosen token in place of GTK's.
struct LaunchApplication {
  GtkApplication parent;
};
struct LaunchApplicationClass {
  GtkApplicationClass parent_class;
};

G_DEFINE_TYPE(LaunchApplication, launch_application, GTK_TYPE_APPLICATION)

void add_platform_data(GApplication* application, GVariantBuilder* builder) {
  GVariantBuilder gtk_data;
  g_variant_builder_init(&gtk_data, G_VARIANT_TYPE_VARDICT);
  G_APPLICATION_CLASS(launch_application_parent_class)->add_platform_data(application, &gtk_data);
  GVariant* data = g_variant_ref_sink(g_variant_builder_end(&gtk_data));
  const char* gtk_id = nullptr;
  if (!g_variant_lookup(data, kStartupIdKey, "&s", &gtk_id))
    g_variant_lookup(data, kTokenKey, "&s", &gtk_id);
  const auto token = chosen(gtk_id ? std::optional<std::string_view>(gtk_id) : std::nullopt);
  GVariantIter iter;
  g_variant_iter_init(&iter, data);
  const char* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    if (g_strcmp0(key, kStartupIdKey) != 0 && g_strcmp0(key, kTokenKey) != 0)
      g_variant_builder_add(builder, "{sv}", key, value);
    g_variant_unref(value);
  }
  if (token) {
    g_variant_builder_add(builder, "{sv}", kTokenKey, g_variant_new_string(token->c_str()));
    g_variant_builder_add(builder, "{sv}", kStartupIdKey, g_variant_new_string(token->c_str()));
  }
  g_variant_unref(data);
}

void launch_application_class_init(LaunchApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->add_platform_data = add_platform_data;
}

void launch_application_init(LaunchApplication*) {}

}  // namespace

void take_launch_token() {
  if (const char* token = g_getenv("XDG_ACTIVATION_TOKEN")) xdg_activation_token() = token;
  g_unsetenv("XDG_ACTIVATION_TOKEN");
}

void apply_launch_token() {
  // GTK keeps a DESKTOP_STARTUP_ID of its own for the first window; only a Wayland token that
  // wins over it needs setting here.
  if (!on_wayland() || !xdg_activation_token()) return;
  if (const auto token = chosen(std::nullopt))
    gdk_wayland_display_set_startup_notification_id(gdk_display_get_default(), token->c_str());
}

GtkApplication* launch_application_new(const char* id, GApplicationFlags flags) {
  return GTK_APPLICATION(
      g_object_new(launch_application_get_type(), "application-id", id, "flags", flags, nullptr));
}

}  // namespace vask::gtk4
