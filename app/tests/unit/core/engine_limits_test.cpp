// SPDX-License-Identifier: MIT
// Website data quotas from the free space at start, and the engine's share of a volume.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/core/engine_limits.h"

namespace vask::core {
namespace {

constexpr std::uint64_t kGiB = 1024 * kMiB;

TEST(StorageLimits, KeepWellBelowTheFreeSpaceAndNeverBelowWhatIsStored) {
  struct Case {
    std::uint64_t available, stored, per_origin, total;
  };
  const Case cases[] = {
      // A roomy disk: the ceilings.
      {500 * kGiB, 0, 256 * kMiB, 1 * kGiB},
      {500 * kGiB, 3 * kGiB, 256 * kMiB, 4 * kGiB},
      // A small one: a quarter of the free space for all, half of that for one origin.
      {64 * kMiB, 0, 8 * kMiB, 16 * kMiB},
      {64 * kMiB, 40 * kMiB, 8 * kMiB, 56 * kMiB},
      // A full one: nothing more, and what is stored is not evicted.
      {0, 20 * kMiB, 0, 20 * kMiB},
      {3, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "available " << c.available << ", stored " << c.stored);
    const auto limits = storage_limits(c.available, c.stored);
    EXPECT_EQ(limits.per_origin, c.per_origin);
    EXPECT_EQ(limits.total, c.total);
  }
}

TEST(VolumeRatio, IsTheShareOfTheCapacityInWholeGibAsTheEngineCountsIt) {
  // A 64 MiB file system counts as 1 GiB: 8 MiB of it is 1/128.
  EXPECT_DOUBLE_EQ(*volume_ratio(8 * kMiB, 64 * kMiB), 1.0 / 128);
  EXPECT_DOUBLE_EQ(*volume_ratio(256 * kMiB, 2 * kGiB), 0.125);
  EXPECT_DOUBLE_EQ(*volume_ratio(1 * kGiB, 1 * kGiB + 1), 0.5);
  EXPECT_DOUBLE_EQ(*volume_ratio(5 * kGiB, 1 * kGiB), 1.0);
  // 0 would forbid storage altogether, even reading what is kept: the smallest share instead.
  EXPECT_GT(*volume_ratio(0, 1 * kGiB), 0.0);
  EXPECT_FALSE(volume_ratio(1, 0).has_value());
}

TEST(StoredBytes, CountsRegularFilesBelowTheDirectoryAndNotWhatLinksPointAt) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "vask-stored-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "a" / "b");
  std::ofstream(root / "one") << std::string(1000, 'x');
  std::ofstream(root / "a" / "b" / "two") << std::string(24, 'y');
  const fs::path outside = root.string() + "-outside";
  fs::create_directories(outside);
  std::ofstream(outside / "big") << std::string(5000, 'z');
  fs::create_symlink(outside / "big", root / "link-to-file");
  fs::create_directory_symlink(outside, root / "link-to-dir");

  EXPECT_EQ(stored_bytes(root), 1024u);
  EXPECT_EQ(stored_bytes(root / "missing"), 0u);
  fs::remove_all(root);
  fs::remove_all(outside);
}

}  // namespace
}  // namespace vask::core
