// SPDX-License-Identifier: MIT
// Kept apart from the rest of the scheme so that only users of a parsed URL link the parser.
#include "shell/content/local_content.h"
#include "shell/url/url.h"

namespace vask::content {

std::string window_origin(const url::Url& url) {
  // The parser keeps no default port, so any port it reports is shown.
  return window_origin(url.scheme(), url.has_host(), url.host(), url.port());
}

}  // namespace vask::content
