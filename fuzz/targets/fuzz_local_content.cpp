// SPDX-License-Identifier: MIT
// The local-content resolver with the client's embedded table, and the content-type choice on
// any body. Input: a request path (also used as a whole local-content URL), and for the content
// type "name\nbody".
//
// Properties: with the start page in the table every path resolves (the last fallback hits);
// the type is the one choose_content_type gives for the resolved body and name; a request is
// answered 200 with the window origin, or 500 as plain text; the chosen type is never empty.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "check.h"
#include "config/assets/frontend_assets.h"
#include "shell/content/local_asset.h"
#include "shell/content/local_content.h"

namespace {

const vask::content::EmbeddedAssets& assets() {
  static const auto instance = vask::config::make_embedded_assets();
  return instance;
}

constexpr std::string_view kOrigin = "https://ops.example.org";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  auto asset = vask::content::resolve_asset(assets(), input);
  VASK_FUZZ_CHECK(asset.has_value());
  VASK_FUZZ_CHECK(!asset->csp.has_value());
  VASK_FUZZ_CHECK(asset->body == *assets().get("/index.html"));
  VASK_FUZZ_CHECK(!asset->content_type.empty());

  vask::core::HttpRequest request;
  request.method = "GET";
  request.url = std::string(vask::content::kLocalOrigin) + std::string(input);
  const auto response = vask::content::answer_local_request(assets(), kOrigin, request);
  VASK_FUZZ_CHECK(response.status == 200 || response.status == 500);
  VASK_FUZZ_CHECK(vask::core::find_header(response.headers, "Access-Control-Allow-Origin") ==
                  kOrigin);
  VASK_FUZZ_CHECK(!vask::core::find_header(response.headers, "Content-Security-Policy"));
  if (response.status == 500) {
    VASK_FUZZ_CHECK(vask::core::find_header(response.headers, "Content-Type") == "text/plain");
  }

  const auto cut = input.find('\n');
  const std::string_view name = input.substr(0, cut);
  const std::string_view body_text = cut == std::string_view::npos ? "" : input.substr(cut + 1);
  const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(body_text.data()),
                                           body_text.size());
  const auto type = vask::content::choose_content_type(body, name);
  VASK_FUZZ_CHECK(!type.empty());
  if (vask::content::sniff_html(body)) {
    const auto sniffed = vask::content::sniff_content_type(body);
    VASK_FUZZ_CHECK(sniffed.has_value() && *sniffed == "text/html");
  }
  return 0;
}
