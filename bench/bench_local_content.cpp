// SPDX-License-Identifier: MIT
// Serving "/" of the local-content scheme against the Brotli decode it contains.
//
// The serving path (look-up, decode, UTF-8 pass of the page, content type, headers) should
// cost no more than twice the decode alone; the figures and the ratio are printed at the end.
// Run with --benchmark_repetitions=5 on a busy machine: the best repetition of each counts.
#include <benchmark/benchmark.h>
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "best_run_reporter.h"
#include "shell/content/asset_table.h"
#include "shell/content/local_content.h"

namespace {

using vask::content::AssetEntry;
using vask::content::EmbeddedAssets;
using vask::content::FrontendAssetTable;

// The start page, compressed as the build embeds it (quality 9, 22-bit window).
const std::vector<std::uint8_t>& compressed_page() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(VASK_TEST_DATA_DIR "/../../../desktop-ui/index.html", std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (page.empty()) {
      std::fprintf(stderr, "start page not found\n");
      std::exit(1);
    }
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(page.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(9, 22, BROTLI_MODE_GENERIC, page.size(),
                          reinterpret_cast<const std::uint8_t*>(page.data()), &size, out.data());
    out.resize(size);
    return out;
  }();
  return bytes;
}

const EmbeddedAssets& assets() {
  static const AssetEntry entries[] = {{"/index.html", compressed_page()}};
  static const EmbeddedAssets record{FrontendAssetTable(entries), {}, {}};
  return record;
}

void BM_BrotliDecode(benchmark::State& state) {
  const auto& bytes = compressed_page();
  for (auto _ : state) {
    auto out = vask::content::brotli_decompress(bytes);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BrotliDecode);

void BM_ServeRoot(benchmark::State& state) {
  vask::core::HttpRequest request;
  request.url = "vask://localhost/";
  request.method = "GET";
  for (auto _ : state) {
    auto response =
        vask::content::answer_local_request(assets(), "https://ops.example.org", request);
    benchmark::DoNotOptimize(response);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServeRoot);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto decode = reporter.seconds("BM_BrotliDecode");
  const auto serve = reporter.seconds("BM_ServeRoot");
  if (!decode || !serve) return 0;  // filtered out
  std::printf("\ncompressed page: %zu bytes\n", compressed_page().size());
  std::printf("Brotli decode alone: %.0f ns (%.0f decodes/s)\n", *decode * 1e9, 1 / *decode);
  std::printf("serving \"/\":         %.0f ns (%.0f requests/s)\n", *serve * 1e9, 1 / *serve);
  std::printf("serve / decode ratio: %.2f (target: at most 2.00)\n", *serve / *decode);
  return 0;
}
