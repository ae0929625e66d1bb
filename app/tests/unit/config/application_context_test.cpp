// SPDX-License-Identifier: MIT
// The values built into the application context.
#include <gtest/gtest.h>

#include <variant>

#include "config/application_context.h"
#include "config/assets/frontend_assets.h"
#include "config/identity.h"

namespace vask::config {
namespace {

// Compares the context that `build_application_context` returns with the values expected in the
// built application. googletest creates a new fixture for each test, so every test gets its own
// freshly built context and none depends on another. The embedded assets are passed in when it is
// built and read back through `context.assets`. Changing a built-in value means changing the
// matching expectation here.
class ApplicationContextTest : public ::testing::Test {
 protected:
  core::ApplicationContext context = build_application_context(make_embedded_assets());
};

TEST_F(ApplicationContextTest, IdentityAndPackageDetails) {
  const auto& c = context.config;
  EXPECT_EQ(c.product_name, "VASK ops");
  EXPECT_EQ(c.version, "0.1.0");
  EXPECT_EQ(c.identifier, "app.vask.OpsDesktop");
  EXPECT_FALSE(c.main_binary_name.has_value());
  EXPECT_FALSE(c.schema.has_value());

  // The name and version appear in both the config and the package details, so the two must change
  // together. Here the version is also held as separate numbers.
  const auto& p = context.package_info;
  EXPECT_EQ(p.name, "VASK ops");
  EXPECT_EQ(p.version.to_string(), "0.1.0");
  EXPECT_EQ(p.version.major, 0u);
  EXPECT_EQ(p.version.minor, 1u);
  EXPECT_EQ(p.version.patch, 0u);
  EXPECT_EQ(p.authors, "VASK ops");
  EXPECT_EQ(p.description, "VASK ops desktop client");
  EXPECT_EQ(p.package_name, "vask-ops-desktop");
}

TEST_F(ApplicationContextTest, ApplicationAndSecuritySettingsGrantNothing) {
  const auto& app = context.config.app;
  EXPECT_TRUE(app.windows.empty());
  EXPECT_FALSE(app.tray_icon.has_value());
  EXPECT_FALSE(app.macos_private_api);
  EXPECT_FALSE(app.with_global_api_object);
  EXPECT_FALSE(app.enable_gtk_app_id);
  const auto& s = app.security;
  EXPECT_FALSE(s.csp.has_value());
  EXPECT_FALSE(s.dev_csp.has_value());
  EXPECT_FALSE(s.freeze_prototype);
  // Checked first because `std::get` throws if the variant holds another alternative.
  ASSERT_TRUE(std::holds_alternative<bool>(s.dangerous_disable_asset_csp_modification));
  EXPECT_FALSE(std::get<bool>(s.dangerous_disable_asset_csp_modification));
  EXPECT_FALSE(s.asset_protocol.enabled);
  EXPECT_TRUE(s.asset_protocol.scope.empty());
  EXPECT_EQ(s.pattern.kind, core::IsolationPattern::Kind::Plain);
  EXPECT_TRUE(s.capabilities.empty());
  EXPECT_FALSE(s.headers.has_value());
  EXPECT_TRUE(context.config.plugins.empty());
}

TEST_F(ApplicationContextTest, BuildAndBundleSettings) {
  const auto& b = context.config.build;
  // An `ASSERT` ends the test here, so the lines below never dereference an empty optional.
  ASSERT_TRUE(b.frontend_dist.has_value());
  EXPECT_EQ(b.frontend_dist->kind, core::FrontendDist::Kind::Directory);
  EXPECT_EQ(b.frontend_dist->directory, "../desktop-ui");
  EXPECT_FALSE(b.dev_url.has_value());
  EXPECT_FALSE(b.features.has_value());
  EXPECT_TRUE(b.additional_watch_folders.empty());

  const auto& bundle = context.config.bundle;
  EXPECT_TRUE(bundle.active);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(bundle.targets));
  // Vectors compare in order, so moving an icon in the list fails as well. The extra parentheses
  // keep the commas from splitting the macro's arguments.
  EXPECT_EQ(bundle.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                   "icons/128x128@2x.png", "icons/icon.icns",
                                                   "icons/icon.ico"}));
  EXPECT_FALSE(bundle.copyright.has_value());
  EXPECT_FALSE(bundle.publisher.has_value());
  EXPECT_TRUE(bundle.resources.empty());
}

TEST_F(ApplicationContextTest, DefaultWindowIconIs32x32Rgba) {
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->width, 32u);
  EXPECT_EQ(context.default_window_icon->height, 32u);
  // 32 × 32 pixels at four bytes each make 4096.
  EXPECT_EQ(context.default_window_icon->rgba.size(), 4096u);
  // The artwork is opaque in the middle and transparent in the corners.
  const auto& px = context.default_window_icon->rgba;
  // Alpha is the fourth byte of a pixel. Row 16, column 16 is pixel 528, so its alpha is at 528 ×
  // 4 + 3 = 2115; index 3 is the alpha of the top left pixel.
  EXPECT_EQ(px[(16 * 32 + 16) * 4 + 3], 255);
  EXPECT_EQ(px[3], 0);
  EXPECT_FALSE(context.app_icon.has_value());
}

TEST_F(ApplicationContextTest, CarriesTheEmbeddedStartPage) {
  ASSERT_NE(context.assets, nullptr);
  auto page = context.assets->get("/index.html");
  ASSERT_TRUE(page.has_value());
  // The exact size in bytes, so an edit that changes the page's length must update this number.
  EXPECT_EQ(page->size(), 498u);
}

}  // namespace
}  // namespace vask::config
