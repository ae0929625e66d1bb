// SPDX-License-Identifier: MIT
// Coverage for code built by g++ with -fsanitize-coverage=trace-pc: every basic block calls
// __sanitizer_cov_trace_pc (wrapped to the function below by the linker). The caller's address
// is hashed into a table of 8-bit counters that libFuzzer registers as inline counters, so its
// usual coverage feedback works unchanged. Collisions only merge features, as AFL's map does.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);
extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t* begin, const std::uintptr_t* end);

namespace {

constexpr std::size_t kSlots = std::size_t{1} << 18;

std::uint8_t counters[kSlots];
// libFuzzer pairs each counter with a (pc, flags) entry; the slot number stands in for the pc.
std::uintptr_t pc_table[2 * kSlots];

struct Registration {
  Registration() {
    for (std::size_t i = 0; i < kSlots; ++i) pc_table[2 * i] = i + 1;
    __sanitizer_cov_8bit_counters_init(counters, counters + kSlots);
    __sanitizer_cov_pcs_init(pc_table, pc_table + 2 * kSlots);
  }
} registration;

}  // namespace

extern "C" __attribute__((no_sanitize_address, no_sanitize_undefined, no_sanitize_coverage)) void
__wrap___sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const std::uintptr_t mixed = (pc ^ (pc >> 18)) * 0x9E3779B97F4A7C15u;
  ++counters[mixed >> (64 - 18)];
}

// GCC's trace-cmp also reports floating-point comparisons, which libFuzzer does not take.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}
