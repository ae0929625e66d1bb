// SPDX-License-Identifier: MIT
// How much website data pages may keep, and how much memory the engine's processes may use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vask::core {

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// What all origins together may add to the data already stored: a quarter of the free space at
// start, at most 1 GiB. An ops application keeps sign-in state, settings and a few caches (a
// few MiB); the rest is headroom. A quarter leaves the disk to the user's other programs, and
// the engine's HTTP cache has its own limit.
inline constexpr std::uint64_t kTotalGrowthCeiling = 1024 * kMiB;
inline constexpr std::uint64_t kFreeSpaceShare = 4;
// One origin may keep at most 256 MiB, and at most half of what all may add: a page that hops
// across subdomains meets the total, one origin alone meets its own limit first.
inline constexpr std::uint64_t kOriginCeiling = 256 * kMiB;

struct StorageLimits {
  std::uint64_t per_origin = 0;  // bytes one origin may keep
  std::uint64_t total = 0;       // bytes all origins together may keep
};

// The limits for a data volume with `available` bytes free at start, where `stored` bytes of
// website data are kept already. The total includes what is stored: the engine evicts origins
// once all together pass it, and what the user has must never be evicted at start.
StorageLimits storage_limits(std::uint64_t available, std::uint64_t stored);

// bytes as the engine's share of a volume of `capacity` bytes (its origin and total storage
// ratios), never 0 (which forbids storage altogether) and at most 1; nothing when the capacity
// is unknown. The engine takes the volume's capacity rounded up to whole GiB.
inline constexpr std::uint64_t kEngineCapacityUnit = 1024 * kMiB;
std::optional<double> volume_ratio(std::uint64_t bytes, std::uint64_t capacity);

// The size of the regular files under dir (symbolic links are not followed); 0 when dir does
// not exist. Directories that cannot be read are skipped.
std::uint64_t stored_bytes(const std::filesystem::path& dir);

// Memory of the engine's processes. The engine ends a web process past 1 GiB and the page is
// loaded again, as after a crash: an ops dashboard needs a few hundred MiB, so that is ample
// headroom while one page can no longer take the machine. It releases caches from half of that
// and harder from three quarters, measuring at most once a second. The network process holds the
// data of frames whose storage the engine keeps in memory only (frames of another origin); past
// its limit the engine ends it and starts a new one, and that data is gone.
inline constexpr unsigned kWebProcessMemoryLimitMiB = 1024;
inline constexpr unsigned kNetworkProcessMemoryLimitMiB = 1024;
inline constexpr double kConservativeThreshold = 0.5;
inline constexpr double kStrictThreshold = 0.75;
inline constexpr double kKillThreshold = 1.0;
inline constexpr double kMemoryPollSeconds = 1.0;
// The engine checks on the process's main thread, which a page's synchronous loop never hands
// back (such a loop passes 1 GiB within a second): the client ends a process whose resident
// memory passes a quarter more, looking four times a second.
inline constexpr std::uint64_t kEngineProcessResidentCeiling = 1280 * kMiB;
inline constexpr unsigned kResidentCheckMilliseconds = 250;

}  // namespace vask::core
