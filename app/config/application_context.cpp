// SPDX-License-Identifier: MIT
#include "config/application_context.h"

#include <stdexcept>

#include "config/identity.h"
#include "config/permission_manifests.h"
#include "shell/acl/authority.h"

namespace vask::config {

extern const std::uint32_t kWindowIconWidth;
extern const std::uint32_t kWindowIconHeight;
extern const std::uint8_t kWindowIconRgba[];

namespace {

core::ApplicationSettings application_settings() {
  core::ApplicationSettings app;  // no windows, no tray icon, every switch off
  core::SecuritySettings& security = app.security;
  security.csp.reset();
  security.dev_csp.reset();
  security.freeze_prototype = false;
  security.dangerous_disable_asset_csp_modification = false;
  security.asset_protocol = core::AssetProtocol{false, {}};
  security.pattern = core::IsolationPattern{};
  security.capabilities.clear();
  security.headers.reset();
  return app;
}

core::BundleSettings bundle_settings() {
  core::BundleSettings bundle;
  bundle.active = true;
  bundle.targets = std::monostate{};  // all formats
  bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                 "icons/icon.ico"};
  return bundle;
}

}  // namespace

core::ApplicationContext build_application_context(content::EmbeddedAssets assets) {
  core::Configuration config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersionText);
  config.identifier = std::string(kIdentifier);
  core::FrontendDist dist;
  dist.kind = core::FrontendDist::Kind::Directory;
  dist.directory = std::string(kFrontendDirectory);
  config.build.frontend_dist = dist;
  config.bundle = bundle_settings();
  config.app = application_settings();
  config.plugins.clear();

  // Moves the table into shared, read-only storage; the parameter is moved from and must not be
  // read below.
  auto shared_assets = std::make_shared<const content::EmbeddedAssets>(std::move(assets));

  auto version = core::SemanticVersion::parse(kVersionText);
  if (!version) throw std::runtime_error("invalid built-in version: " + version.error());
  // Reads product_name back out of config, so this must stay above the move of config into the
  // context.
  core::PackageDetails package{*config.product_name, *version, kAuthors, kDescription,
                               kPackageName};

  // No capability is compiled in: the tables grant and deny nothing.
  auto authority = std::make_shared<acl::CommandAuthority>(build_permission_manifests(),
                                                           acl::CommandGrantTables{});

  core::ApplicationContext context;
  context.authority = std::move(authority);
  context.config = std::move(config);
  context.package_info = std::move(package);
  // Four bytes per pixel: a 32 by 32 icon gives a span of 4096 bytes. Widening the first factor to
  // size_t keeps the product out of 32-bit arithmetic. The span refers to a static array, so the
  // pixels outlive the context.
  context.default_window_icon =
      core::Icon{std::span<const std::uint8_t>(
                     kWindowIconRgba, std::size_t{kWindowIconWidth} * kWindowIconHeight * 4),
                 kWindowIconWidth, kWindowIconHeight};
  context.assets = std::move(shared_assets);
  return context;
}

}  // namespace vask::config
