// SPDX-License-Identifier: MIT
// The retry rule names error domains by text; they must be the ones this engine reports.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "shell/core/load_retry.h"

namespace vask::gtk4 {
namespace {

namespace e = core::load_errors;

TEST(LoadErrorNames, AreTheEnginesDomains) {
  EXPECT_EQ(g_quark_to_string(G_IO_ERROR), e::kIoDomain);
  EXPECT_EQ(g_quark_to_string(G_RESOLVER_ERROR), e::kResolverDomain);
  EXPECT_EQ(g_quark_to_string(WEBKIT_NETWORK_ERROR), e::kWebKitNetworkDomain);
  EXPECT_EQ(g_quark_to_string(WEBKIT_POLICY_ERROR), e::kWebKitPolicyDomain);
  EXPECT_EQ(g_quark_to_string(WEBKIT_MEDIA_ERROR), e::kWebKitMediaDomain);
}

// The preliminary failure of a media load is no failure the user is shown.
TEST(LoadErrorNames, MediaLoadHandOverShowsNoErrorPage) {
  EXPECT_FALSE(core::shows_error_page(
      {g_quark_to_string(WEBKIT_MEDIA_ERROR), WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD, ""}));
  EXPECT_TRUE(core::shows_error_page(
      {g_quark_to_string(WEBKIT_MEDIA_ERROR), WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD + 1, ""}));
}

}  // namespace
}  // namespace vask::gtk4
