// SPDX-License-Identifier: MIT
// The website data directories made before the engine starts, and nothing left when they cannot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/core/data_directories.h"

namespace vask::core {
namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh directory under the system's temporary path, calls
// make_data_directories on paths below it and then inspects the file system. One test covers
// success, with missing parents, content that must survive and a repeated call. The other puts a
// file in the way, where the call must fail, name the directory it could not make and take back
// those it had already made.
class DataDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vask-dirs-XXXXXX").string();
    // mkdtemp writes the chosen name over the trailing X characters, so it needs a writable
    // buffer, and pattern holds the real path only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  void put_file(const fs::path& path) { std::ofstream(path) << "in the way\n"; }
  fs::path root_;
};

TEST_F(DataDirectories, MakesMissingParentsPrivateAndKeepsWhatExists) {
  const fs::path data = root_ / "share" / "app";
  const fs::path cache = root_ / "cache" / "app" / "gstreamer-1.0";
  fs::create_directories(root_ / "cache");
  put_file(root_ / "cache" / "kept");
  ASSERT_TRUE(make_data_directories({data.string(), cache.string()}));
  // The cache directory itself is left out: the test made it, so its mode follows the umask and
  // not the rule checked here.
  for (const auto& dir : {root_ / "share", data, root_ / "cache" / "app", cache}) {
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0) << dir;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << dir;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
  }
  EXPECT_TRUE(fs::exists(root_ / "cache" / "kept"));
  EXPECT_TRUE(make_data_directories({data.string(), cache.string()}));  // a second start
}

TEST_F(DataDirectories, AFileInTheWayFailsAndRemovesWhatTheCallMade) {
  struct Case {
    const char* name;
    fs::path file;     // made before the call
    fs::path failing;  // the directory the error names
  };
  // In the third row the file sits at cache, yet the error must name cache/app/gstreamer-1.0: the
  // directory asked for, not the parent that blocked it.
  const Case cases[] = {
      {"the base directory is a file", "cache", "cache/app"},
      {"the directory itself is a file", "cache/app", "cache/app"},
      {"a parent further up is a file", "cache", "cache/app/gstreamer-1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::create_directories(root_ / c.file.parent_path());
    put_file(root_ / c.file);
    const fs::path data = root_ / "share" / "app";
    // The data directory comes first in the list so that share and share/app can be made before
    // the second path fails; otherwise the removal checked below would have nothing to remove.
    auto made = make_data_directories({data.string(), (root_ / c.failing).string()});
    ASSERT_FALSE(made);
    // rfind with position 0 can match only at the start, so a result of 0 means the message has
    // this prefix. The reason after the colon is left open.
    EXPECT_EQ(
        made.error().rfind(
            "cannot create the website data directory " + (root_ / c.failing).string() + ": ", 0),
        0u)
        << made.error();
    EXPECT_FALSE(fs::exists(root_ / "share")) << "the data directory made first stays";
    EXPECT_TRUE(fs::is_regular_file(root_ / c.file));
  }
}

}  // namespace
}  // namespace vask::core
