// SPDX-License-Identifier: MIT
// The shell half of a refused invoke, per request, beside a handler that only answers.
//
// The page's round trip over the command scheme or the message channel costs hundreds of
// microseconds in the engine; what the bridge adds to it is the difference printed here
// (parse, key check, authority, answer), which must stay a small share of that round trip.
// Run with --benchmark_repetitions=5 on a busy machine: the best repetition of each counts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "best_run_reporter.h"
#include "shell/bridge/answers.h"
#include "shell/bridge/bridge.h"

namespace {

using vask::bridge::Bridge;
using vask::core::HttpRequest;
using vask::core::HttpResponse;
using vask::core::Responder;

constexpr const char* kKey = "0123456789abcdefghij";

std::mutex window_lock;

const Bridge& bridge() {
  static const Bridge instance([] {
    vask::bridge::BridgeOptions options;
    // The refusal comes before any group look-up, so the manifests play no part here.
    options.authority = std::make_shared<vask::acl::CommandAuthority>(
        vask::acl::PermissionManifests{}, vask::acl::CommandGrantTables{});
    options.invoke_key = kKey;
    options.window_of = [](std::string_view) -> std::optional<std::string> { return "main"; };
    options.window_lock = &window_lock;
    return options;
  }());
  return instance;
}

HttpRequest refused_request() {
  HttpRequest request;
  request.url = "ipc://localhost/plugin%3Awindow%7Cclose";
  request.method = "POST";
  request.headers = {{"Vask-Invoke-Key", kKey},
                     {"Origin", "https://ops.example.org"},
                     {"Content-Type", "application/json"},
                     {"Vask-Callback", "3141592653"},
                     {"Vask-Error", "2718281828"},
                     {"Accept", "*/*"},
                     {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15"}};
  request.read_body = [] {
    const std::string body = R"({"label":"main","value":{"x":1,"y":[1,2,3]}})";
    return vask::core::Bytes(body.begin(), body.end());
  };
  return request;
}

const std::string& refused_message() {
  static const std::string text =
      R"({"cmd":"plugin:window|close","callback":3141592653,"error":2718281828,)"
      R"("payload":{"label":"main","value":{"x":1,"y":[1,2,3]}},)"
      R"("options":{"customProtocolIpcBlocked":true},"__invokeKey":")" +
      std::string(kKey) + "\"}";
  return text;
}

// The peer: a scheme handler that answers a fixed text without looking at the request.
void BM_RawScheme(benchmark::State& state) {
  const auto prototype = refused_request();
  for (auto _ : state) {
    HttpRequest request = prototype;
    HttpResponse answer;
    Responder responder([&](HttpResponse r) { answer = std::move(r); });
    responder(vask::bridge::plain_answer(200, "Command plugin:window|close not allowed by ACL"));
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_RawScheme);

void BM_BridgeScheme(benchmark::State& state) {
  const auto prototype = refused_request();
  const Bridge& b = bridge();
  for (auto _ : state) {
    HttpRequest request = prototype;
    HttpResponse answer;
    b.handle_scheme_request("main", std::move(request),
                            Responder([&](HttpResponse r) { answer = std::move(r); }));
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_BridgeScheme);

// The peer of the message channel: copies the text and evaluates a fixed answer.
void BM_RawChannel(benchmark::State& state) {
  const std::string& text = refused_message();
  for (auto _ : state) {
    std::string received = text;
    std::string script =
        "window.__VASK_BRIDGE__.runCallback(2718281828, \"Command plugin:window|close not "
        "allowed by ACL\")";
    benchmark::DoNotOptimize(received);
    benchmark::DoNotOptimize(script);
  }
}
BENCHMARK(BM_RawChannel);

void BM_BridgeChannel(benchmark::State& state) {
  const std::string& text = refused_message();
  const Bridge& b = bridge();
  std::string script;
  const vask::bridge::ScriptEvaluator evaluate = [&](std::string s) { script = std::move(s); };
  for (auto _ : state) {
    b.handle_message("main", "https://ops.example.org/app", text, evaluate);
    benchmark::DoNotOptimize(script);
  }
}
BENCHMARK(BM_BridgeChannel);

void print_pair(const BestRunReporter& reporter, const char* name, const char* raw,
                const char* full) {
  const auto r = reporter.seconds(raw);
  const auto f = reporter.seconds(full);
  if (!r || !f) return;  // filtered out
  std::printf("%s: answer only %.2f us, bridge %.2f us, bridge adds %.2f us per request\n", name,
              *r * 1e6, *f * 1e6, (*f - *r) * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\nrefused invoke, shell half:\n");
  print_pair(reporter, "command scheme ", "BM_RawScheme", "BM_BridgeScheme");
  print_pair(reporter, "message channel", "BM_RawChannel", "BM_BridgeChannel");
  return 0;
}
