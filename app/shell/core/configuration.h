// SPDX-License-Identifier: MIT
// The shell's configuration record and the application context built into the program.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/core/semantic_version.h"
#include "shell/core/window_description.h"

namespace vask::content {
// Plain records that describe the application, gathered in ApplicationContext: a Configuration,
// the package details, the icons, and shared pointers to the command authority and the embedded
// assets. Configuration nests its app, build and bundle sections by value, so a copy duplicates
// them, while a copied context still shares the authority and assets. Optional fields keep an
// unset value apart from an empty one. The forward declarations are enough here because a
// shared_ptr member may name an incomplete type.
struct EmbeddedAssets;
}
namespace vask::acl {
class CommandAuthority;
}

namespace vask::core {

// A content security policy: one policy text, or directive name → sources.
using CspValue = std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

struct AssetProtocol {
  // Off by default, and with an empty scope, so enabling the protocol and listing its paths are
  // two separate settings.
  bool enabled = false;
  std::vector<std::string> scope;  // allowed paths
};

struct IsolationPattern {
  enum class Kind { Plain, Isolated } kind = Kind::Plain;
  std::string directory;  // only for Isolated
};

struct SecuritySettings {
  // Unset differs from a policy whose text is empty, so test has_value() before looking at the
  // variant.
  std::optional<CspValue> csp;
  std::optional<CspValue> dev_csp;
  bool freeze_prototype = false;
  // Either a flag or a list of directive names.
  std::variant<bool, std::vector<std::string>> dangerous_disable_asset_csp_modification = false;
  AssetProtocol asset_protocol;
  IsolationPattern pattern;
  std::vector<std::string> capabilities;
  std::optional<std::map<std::string, std::string>> headers;
};

struct TrayIconDescription {
  std::string id;
  std::string icon_path;
};

struct ApplicationSettings {
  std::vector<WindowDescription> windows;
  SecuritySettings security;
  std::optional<TrayIconDescription> tray_icon;
  bool macos_private_api = false;
  bool with_global_api_object = false;
  bool enable_gtk_app_id = false;
};

// Where the front-end comes from: a directory, a list of files or a URL.
struct FrontendDist {
  // A plain tag that nothing ties to the fields below, so code that fills one of them must set
  // kind to match.
  enum class Kind { Directory, Files, Url } kind = Kind::Directory;
  std::string directory;
  std::vector<std::string> files;
  std::string url;
};

struct BuildSettings {
  // Unset is not the same as a default FrontendDist, which is a Directory with an empty path.
  std::optional<FrontendDist> frontend_dist;
  std::optional<std::string> dev_url;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  std::vector<std::string> additional_watch_folders;
};

struct LinuxBundleSettings {
  std::vector<std::string> deb_depends;
  std::vector<std::string> rpm_depends;
  std::optional<std::string> desktop_template;
};
struct MacosBundleSettings {
  // A default-constructed record already holds 10.13, so the field is empty only where it has been
  // reset explicitly.
  std::optional<std::string> minimum_system_version = "10.13";
  std::vector<std::string> frameworks;
};
struct IosBundleSettings {
  std::optional<std::string> minimum_system_version = "14.0";
};
struct WindowsBundleSettings {
  bool allow_downgrades = true;
};
struct AndroidBundleSettings {
  std::uint32_t min_sdk_version = 24;
};

struct BundleSettings {
  bool active = false;
  // "all", or the named formats.
  std::variant<std::monostate /* all */, std::vector<std::string>> targets;
  std::vector<std::string> icon;
  std::vector<std::string> resources;
  std::optional<std::string> copyright;
  std::optional<std::string> category;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::optional<std::string> license;
  std::optional<std::string> license_file;
  std::vector<std::string> file_associations;
  std::vector<std::string> external_bin;
  MacosBundleSettings macos;
  IosBundleSettings ios;
  LinuxBundleSettings linux_settings;
  WindowsBundleSettings windows;
  AndroidBundleSettings android;
};

struct Configuration {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  ApplicationSettings app;
  BuildSettings build;
  BundleSettings bundle;
  // The values stay unparsed text, so malformed JSON is noticed only by whoever parses it.
  std::map<std::string, std::string> plugins;  // plugin name → JSON text
};

struct PackageDetails {
  std::string name;
  SemanticVersion version;
  // This view and the two below own nothing: their text must outlive the record and its copies,
  // whereas name is owned.
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// Raw 8-bit RGBA pixels, rows top to bottom.
struct Icon {
  // Only views the pixels, which must outlive the Icon. At four bytes a pixel, a 32 by 32 icon
  // spans 32 * 32 * 4 = 4096 bytes.
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ApplicationContext {
  Configuration config;
  PackageDetails package_info;
  // Owns its bytes, unlike default_window_icon, whose pixels live elsewhere.
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<Icon> default_window_icon;
  // Not const, unlike assets: a const context, such as the one AppManager holds, still gives
  // access to an authority that can be changed.
  std::shared_ptr<acl::CommandAuthority> authority;
  std::shared_ptr<const content::EmbeddedAssets> assets;
};

}  // namespace vask::core
