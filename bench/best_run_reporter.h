// SPDX-License-Identifier: MIT
// The console reporter of the in-process benchmarks: it keeps, over the repetitions, the best
// time per iteration and the best items-per-second rate of every benchmark (the machine may be
// busy with other work) for the programs' closing comparisons.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class BestRunReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0) continue;
      // Name and arguments ("BM_ParseLongUrl/16"), without the repetition.
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      const double t = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto [time, added] = seconds_.try_emplace(name, t);
      if (!added && t < time->second) time->second = t;
      if (auto rate = run.counters.find("items_per_second"); rate != run.counters.end()) {
        auto [best, fresh] = rates_.try_emplace(name, rate->second.value);
        if (!fresh && rate->second.value > best->second) best->second = rate->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration, or nothing when the benchmark was filtered out.
  std::optional<double> seconds(const std::string& name) const { return find(seconds_, name); }
  std::optional<double> rate(const std::string& name) const { return find(rates_, name); }
  const std::map<std::string, double>& rates() const { return rates_; }

 private:
  static std::optional<double> find(const std::map<std::string, double>& table,
                                    const std::string& name) {
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, double> rates_;
};
