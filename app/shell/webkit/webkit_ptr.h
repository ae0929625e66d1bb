// SPDX-License-Identifier: MIT
// Owners for the engine's boxed types that are freed or unreffed by a function of their own.
#pragma once

#include <memory>

#include "shell/webkit/engine.h"

namespace vask::webkit {

// Turns a free or unref function into a stateless deleter for std::unique_ptr, so the aliases
// below tie an engine type to the function that ends its ownership. Release is a template
// argument, not a stored pointer, so the wrong function cannot be passed in when an owner is
// created.
template <auto Release>
struct Releaser {
  template <typename T>
  void operator()(T* value) const noexcept {
    // std::unique_ptr skips its deleter when it holds null, so Release is not called for an empty
    // owner.
    Release(value);
  }
};

using MemoryPressureSettingsPtr =
    std::unique_ptr<WebKitMemoryPressureSettings, Releaser<webkit_memory_pressure_settings_free>>;
using SecurityOriginPtr =
    std::unique_ptr<WebKitSecurityOrigin, Releaser<webkit_security_origin_unref>>;
using ApplicationInfoPtr =
    std::unique_ptr<WebKitApplicationInfo, Releaser<webkit_application_info_unref>>;
using ScriptDialogPtr = std::unique_ptr<WebKitScriptDialog, Releaser<webkit_script_dialog_unref>>;
using CredentialPtr = std::unique_ptr<WebKitCredential, Releaser<webkit_credential_free>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, Releaser<webkit_user_script_unref>>;
using ScriptDialogPtr = std::unique_ptr<WebKitScriptDialog, Releaser<webkit_script_dialog_unref>>;
using UserStyleSheetPtr =
    std::unique_ptr<WebKitUserStyleSheet, Releaser<webkit_user_style_sheet_unref>>;

}  // namespace vask::webkit
