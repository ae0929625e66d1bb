// SPDX-License-Identifier: MIT
#include "shell/core/retry_page.h"

#include <ctime>

#include "shell/core/translate.h"

namespace vask::core {
namespace {

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The translated text with {name} replaced by value; a translation that lost the placeholder
// still reads well enough without it.
std::string filled(const char* msgid, std::string_view name, std::string_view value) {
  std::string text = translate(msgid);
  if (auto at = text.find(name); at != std::string::npos) text.replace(at, name.size(), value);
  return text;
}

constexpr const char* kStyle =
    ":root { color-scheme: light dark; font-family: sans-serif; }"
    "body { max-width: 36em; margin: 15vh auto 0; padding: 0 1.5em; line-height: 1.5; }"
    "h1 { font-size: 1.4em; font-weight: 600; }"
    ".address { overflow-wrap: anywhere; opacity: 0.7; }";

}  // namespace

std::string status_line(unsigned http_status) {
  switch (http_status) {
    case 502:
      return "502 Bad Gateway";
    case 503:
      return "503 Service Unavailable";
    case 504:
      return "504 Gateway Timeout";
    default:
      return std::to_string(http_status);
  }
}

std::string clock_time(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%X", &local);
  return std::string(text, length);
}

std::string retry_page_html(const RetryPageText& text) {
  const char* heading = nullptr;
  std::string detail;
  switch (text.reason) {
    case RetryReason::Unreachable:
      heading = translate("The server cannot be reached");
      detail = escaped(text.detail);
      break;
    case RetryReason::ServerAway:
      heading = translate("The server is not available at the moment");
      detail = escaped(filled("The server answered {status}.", "{status}", text.detail));
      break;
    case RetryReason::Crashed:
      heading = translate("The page stopped working");
      detail = escaped(translate("It ended unexpectedly several times in a short while."));
      break;
  }
  std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>";
  html += escaped(heading);
  html += "</title><style>";
  html += kStyle;
  html += "</style></head><body><h1>";
  html += escaped(heading);
  html += "</h1><p class=\"address\">";
  html += escaped(text.address);
  html += "</p>";
  if (!detail.empty()) html += "<p>" + detail + "</p>";
  html += "<p>";
  html += escaped(filled("Trying again at {time}.", "{time}", text.next_try));
  html += "</p></body></html>";
  return html;
}

}  // namespace vask::core
