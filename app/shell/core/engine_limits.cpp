// SPDX-License-Identifier: MIT
#include "shell/core/engine_limits.h"

#include <algorithm>
#include <system_error>

namespace vask::core {

// Turns byte counts into the engine's storage limits and measures what is already stored. With 1
// GiB free and 100 MiB stored, growth is 256 MiB, which gives 128 MiB per origin and 356 MiB in
// total.
StorageLimits storage_limits(std::uint64_t available, std::uint64_t stored) {
  const std::uint64_t growth = std::min(kTotalGrowthCeiling, available / kFreeSpaceShare);
  return {std::min(kOriginCeiling, growth / 2), stored + growth};
}

std::optional<double> volume_ratio(std::uint64_t bytes, std::uint64_t capacity) {
  if (capacity == 0) return std::nullopt;
  // Rounds up to whole units, so 100.5 GiB counts as 101 GiB.
  capacity = (capacity + kEngineCapacityUnit - 1) / kEngineCapacityUnit * kEngineCapacityUnit;
  // A ratio that rounds to 0 would forbid storage: the smallest the engine takes as a limit.
  const double ratio =
      static_cast<double>(std::max<std::uint64_t>(bytes, 1)) / static_cast<double>(capacity);
  return std::min(ratio, 1.0);
}

std::uint64_t stored_bytes(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
  std::uint64_t total = 0;
  // A missing dir sets error and skips the loop; an error while advancing ends the walk with the
  // total so far.
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    // is_regular_file follows links, hence the separate symlink test.
    if (!it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
    const auto size = it->file_size(entry_error);
    if (!entry_error) total += size;
  }
  return total;
}

}  // namespace vask::core
