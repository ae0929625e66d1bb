// SPDX-License-Identifier: MIT
// The retry rule names error domains by text; they must be the ones the engine reports.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "shell/core/load_retry.h"

namespace vask::gtk {
namespace {

namespace e = core::load_errors;

TEST(LoadErrorNames, AreTheEnginesDomains) {
  EXPECT_EQ(g_quark_to_string(G_IO_ERROR), e::kIoDomain);
  EXPECT_EQ(g_quark_to_string(G_RESOLVER_ERROR), e::kResolverDomain);
  EXPECT_EQ(g_quark_to_string(WEBKIT_NETWORK_ERROR), e::kWebKitNetworkDomain);
  EXPECT_EQ(g_quark_to_string(WEBKIT_POLICY_ERROR), e::kWebKitPolicyDomain);
  EXPECT_EQ(g_quark_to_string(WEBKIT_PLUGIN_ERROR), e::kWebKitPluginDomain);
}

}  // namespace
}  // namespace vask::gtk
