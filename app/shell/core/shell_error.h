// SPDX-License-Identifier: MIT
// Errors of the shell, with a display text for users and a diagnostic form for reports.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vask::core {

enum class ShellErrorKind {
  InvalidUrl,          // the target address does not parse; detail is the parser's message
  WindowLabelExists,   // detail is the label
  WebviewLabelExists,  // detail is the label
  InvalidLabel,        // detail is the label
  InvalidWindowUrl,    // detail says why
  Runtime,             // detail is the runtime's message
  Menu,                // the menu could not be built
  Entropy,             // the entropy source failed
  SetupHook,           // detail is the hook error's display text
};

class ShellError {
 public:
  ShellError(ShellErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  ShellErrorKind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }

  // Human-readable message, e.g. "runtime error: failed to create window".
  std::string display() const;
  // Names the kind and its fields, e.g. `Runtime { message: "failed to create window" }`.
  std::string diagnostic() const;

 private:
  ShellErrorKind kind_;
  std::string detail_;
};

}  // namespace vask::core
