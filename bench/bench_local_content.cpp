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
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// Keeps the best time per iteration of every benchmark over its repetitions (the machine may be
// busy with other work) while the console shows them.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        const double t = run.real_accumulated_time / static_cast<double>(run.iterations);
        auto [it, added] = seconds_.try_emplace(run.run_name.function_name, t);
        if (!added && t < it->second) it->second = t;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& seconds() const { return seconds_; }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& s = reporter.seconds();
  const auto decode = s.find("BM_BrotliDecode");
  const auto serve = s.find("BM_ServeRoot");
  if (decode == s.end() || serve == s.end()) return 0;  // filtered out
  std::printf("\ncompressed page: %zu bytes\n", compressed_page().size());
  std::printf("Brotli decode alone: %.0f ns (%.0f decodes/s)\n", decode->second * 1e9,
              1 / decode->second);
  std::printf("serving \"/\":         %.0f ns (%.0f requests/s)\n", serve->second * 1e9,
              1 / serve->second);
  std::printf("serve / decode ratio: %.2f (target: at most 2.00)\n",
              serve->second / decode->second);
  return 0;
}
