// SPDX-License-Identifier: MIT
// URL parser throughput: the conformance inputs, typical addresses (against GLib's RFC 3986
// parser as a peer in the same run, when GLib is on the include path), and one long URL at
// 1 MiB and 16 MiB, whose time ratio shows whether the cost grows linearly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "best_run_reporter.h"
#include "shell/url/url.h"
#include "tests/unit/url/json_lite.h"

#if __has_include(<glib.h>)
#include <glib.h>
#define VASK_BENCH_GURI 1
#endif

namespace {

using vask::url::Url;

struct Case {
  std::string input;
  std::optional<Url> base;
};

const std::vector<Case>& conformance_inputs() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> out;
    auto json = vask::url::testing::read_json_file(std::string(VASK_TEST_DATA_DIR) +
                                                   "/url/urltestdata.json");
    if (!json || json->array() == nullptr) return out;
    for (const auto& c : *json->array()) {
      const auto* input = c.member("input");
      if (input == nullptr || input->string() == nullptr) continue;
      Case item{*input->string(), std::nullopt};
      const auto* base = c.member("base");
      if (base != nullptr && base->string() != nullptr) {
        auto parsed = vask::url::parse(*base->string());
        if (!parsed) continue;
        item.base = std::move(*parsed);
      }
      out.push_back(std::move(item));
    }
    return out;
  }();
  return cases;
}

const std::vector<std::string> kTypical = {
    "https://ops.vask.example/",
    "https://ops.vask.example/app/dashboard?tab=alerts&page=2",
    "https://ops.vask.example/api/v1/sites/42/devices?sort=name#top",
    "http://127.0.0.1:8080/probe/index.html",
    "https://user:secret@login.vask.example:8443/auth/callback?code=abc123&state=xyz",
    "https://cdn.vask.example/assets/app.3f2a9c.js",
    "wss://events.vask.example/stream?channel=ops",
    "https://ops.vask.example/reports/2026/12/summary.pdf",
    "file:///home/ops/Downloads/report.csv",
    "https://[2001:db8::1]/health",
};

void BM_ParseConformanceInputs(benchmark::State& state) {
  const auto& cases = conformance_inputs();
  if (cases.empty()) {
    state.SkipWithError("urltestdata.json not found");
    return;
  }
  for (auto _ : state) {
    for (const Case& c : cases) {
      auto result = vask::url::parse(c.input, c.base ? &*c.base : nullptr);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cases.size()));
}
BENCHMARK(BM_ParseConformanceInputs);

void BM_ParseTypical(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& input : kTypical) {
      auto result = vask::url::parse(input);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kTypical.size()));
}
BENCHMARK(BM_ParseTypical);

#ifdef VASK_BENCH_GURI
void BM_PeerGUriTypical(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& input : kTypical) {
      GUri* uri = g_uri_parse(input.c_str(), G_URI_FLAGS_NONE, nullptr);
      benchmark::DoNotOptimize(uri);
      if (uri != nullptr) g_uri_unref(uri);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kTypical.size()));
}
BENCHMARK(BM_PeerGUriTypical);
#endif

// A long address of ordinary parts: path segments with a dot segment now and then, a query with
// characters to encode, a fragment.
std::string long_url(std::size_t bytes) {
  std::string out = "https://ops.vask.example/";
  const std::string path_part = "segment/./deeper/../item-0042/";
  while (out.size() < bytes / 2) out += path_part;
  out += "?";
  const std::string query_part = "key=value with space&x='q'&";
  while (out.size() < bytes - 64) out += query_part;
  out += "#";
  out.append(bytes - out.size(), 'f');
  return out;
}

void BM_ParseLongUrl(benchmark::State& state) {
  const std::string input = long_url(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) {
    auto result = vask::url::parse(input);
    if (!result) state.SkipWithError("long URL did not parse");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_ParseLongUrl)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// The closing summary: rates of every benchmark, then the two comparisons.
void summarise(const BestRunReporter& reporter) {
  std::printf("\nSummary\n");
  for (const auto& [name, rate] : reporter.rates()) {
    std::printf("  %-32s %12.0f URLs/s\n", name.c_str(), rate);
  }
  const auto peer = reporter.rate("BM_PeerGUriTypical");
  const auto ours = reporter.rate("BM_ParseTypical");
  if (peer && ours && *peer > 0) {
    std::printf("  typical URLs, vask::url / GLib g_uri_parse: %.2f (throughput ratio)\n",
                *ours / *peer);
  }
  const auto small = reporter.seconds("BM_ParseLongUrl/1");
  const auto large = reporter.seconds("BM_ParseLongUrl/16");
  if (small && large && *small > 0) {
    std::printf("  long URL, time 16 MiB / 1 MiB: %.2f (16 is linear)\n", *large / *small);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summarise(reporter);
  benchmark::Shutdown();
  return 0;
}
