// SPDX-License-Identifier: MIT
// The permission manifests built into the client.
#pragma once

#include <map>
#include <string>

#include "shell/acl/permissions.h"

namespace vask::config {

// Namespace key → manifest: for every command an "allow-" and a "deny-" rule, and the default
// sets. They describe what a capability could grant; the client ships none.
std::map<std::string, acl::PermissionManifest> build_permission_manifests();

}  // namespace vask::config
