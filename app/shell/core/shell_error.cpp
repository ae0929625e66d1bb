// SPDX-License-Identifier: MIT
#include "shell/core/shell_error.h"

#include <cstdio>

namespace vask::core {
namespace {

// Gives a ShellError its two texts. display picks a sentence by kind and puts the detail into it;
// diagnostic takes that finished sentence, quotes it and sets the kind's name in front. An error
// of kind Menu with detail no "x" therefore becomes Menu { message: "failed to build the
// application menu: no \"x\"" }. The names are written out by hand and differ from some
// enumerators, for example Setup for SetupHook, so renaming an enumerator does not change the
// reports.
std::string_view kind_name(ShellErrorKind kind) {
  switch (kind) {
    case ShellErrorKind::InvalidUrl:
      return "InvalidUrl";
    case ShellErrorKind::WindowLabelExists:
      return "WindowLabelAlreadyExists";
    case ShellErrorKind::WebviewLabelExists:
      return "WebviewLabelAlreadyExists";
    case ShellErrorKind::InvalidLabel:
      return "InvalidLabel";
    case ShellErrorKind::InvalidWindowUrl:
      return "InvalidWindowUrl";
    case ShellErrorKind::Runtime:
      return "Runtime";
    case ShellErrorKind::Menu:
      return "Menu";
    case ShellErrorKind::Entropy:
      return "Entropy";
    case ShellErrorKind::SetupHook:
      return "Setup";
  }
  // Reached by a value outside the enumerators. The switch has no default, which lets compilers
  // warn when a new kind is not handled.
  return "Unknown";
}

// Quotes a text for the diagnostic form, escaping what would break the line.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast keeps UTF-8 text readable: where char is signed, bytes from 0x80 up are
        // negative and would otherwise count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          // The longest result is four characters and the terminator, for example \x1b.
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
          out += buf;
        } else
          out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string ShellError::display() const {
  switch (kind_) {
    case ShellErrorKind::InvalidUrl:
      return detail_;
    case ShellErrorKind::WindowLabelExists:
      return "a window with label `" + detail_ + "` already exists";
    case ShellErrorKind::WebviewLabelExists:
      return "a webview with label `" + detail_ + "` already exists";
    case ShellErrorKind::InvalidLabel:
      return "window label `" + detail_ +
             "` is invalid: only alphanumeric characters and `-`, `/`, `:`, `_` are allowed";
    case ShellErrorKind::InvalidWindowUrl:
      return "invalid window url: " + detail_;
    case ShellErrorKind::Runtime:
      return "runtime error: " + detail_;
    case ShellErrorKind::Menu:
      return "failed to build the application menu: " + detail_;
    case ShellErrorKind::Entropy:
      return "failed to read the entropy source: " + detail_;
    case ShellErrorKind::SetupHook:
      return "error encountered during setup hook: " + detail_;
  }
  // An unlisted kind still shows its detail, so the message is not lost.
  return detail_;
}

std::string ShellError::diagnostic() const {
  return std::string(kind_name(kind_)) + " { message: " + quoted(display()) + " }";
}

}  // namespace vask::core
