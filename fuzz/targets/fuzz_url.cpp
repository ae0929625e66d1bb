// SPDX-License-Identifier: MIT
// The URL parser on its own and against a base. Input: the URL, or "base\ninput".
//
// Properties: a parsed URL serialises to a text that parses again to the same text; its
// components sit where the serialisation says; the accessors never fail.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "shell/url/url.h"

namespace {

void check_url(const vask::url::Url& url) {
  const std::string_view href = url.href();
  VASK_FUZZ_CHECK(href.starts_with(url.protocol()));
  if (!url.has_host()) VASK_FUZZ_CHECK(url.host().empty());
  if (url.is_special()) VASK_FUZZ_CHECK(url.has_host() && url.pathname().starts_with('/'));
  if (auto q = url.query())
    VASK_FUZZ_CHECK(href.find("?" + std::string(*q)) != std::string_view::npos);
  if (auto f = url.fragment()) VASK_FUZZ_CHECK(href.ends_with("#" + std::string(*f)));
  if (url.has_opaque_path()) VASK_FUZZ_CHECK(!url.has_host());
  (void)url.origin();
  (void)url.host_with_port();
  (void)url.search();
  (void)url.hash();

  // Serialisation is idempotent.
  auto again = vask::url::parse(href);
  VASK_FUZZ_CHECK(again.has_value());
  VASK_FUZZ_CHECK(again->href() == href);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto url = vask::url::parse(input)) {
    check_url(*url);
  } else {
    VASK_FUZZ_CHECK(!vask::url::message(url.error()).empty());
  }

  if (const auto cut = input.find('\n'); cut != std::string_view::npos) {
    if (auto base = vask::url::parse(input.substr(0, cut))) {
      if (auto url = vask::url::parse(input.substr(cut + 1), &*base)) check_url(*url);
    }
  }

  if (auto ascii = vask::url::domain_to_ascii(input)) {
    auto again = vask::url::domain_to_ascii(*ascii);
    VASK_FUZZ_CHECK(again.has_value() && *again == *ascii);
  }
  return 0;
}
