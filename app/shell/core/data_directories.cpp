// SPDX-License-Identifier: MIT
#include "shell/core/data_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ranges>

namespace vask::core {
namespace {

// Makes each path one component at a time and notes each new directory in a list shared by all the
// paths, so that a failure on a later path also undoes the earlier ones.
bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p that records what it made; errno is set on failure.
bool make_with_parents(const std::string& path, std::vector<std::string>& made) {
  if (is_directory(path)) return true;
  for (std::size_t end = 0; end != std::string::npos;) {
    // For /a/b the search from 1 skips the leading slash and gives /a, then npos gives the whole
    // path and ends the loop.
    end = path.find('/', end + 1);
    const std::string part = path.substr(0, end);
    if (part.empty() || is_directory(part)) continue;
    if (::mkdir(part.c_str(), 0700) == 0) {
      made.push_back(part);
      continue;
    }
    if (errno == EEXIST) errno = ENOTDIR;  // something other than a directory is in the way
    return false;
  }
  return true;
}

}  // namespace

std::expected<void, std::string> make_data_directories(const std::vector<std::string>& paths) {
  std::vector<std::string> made;
  for (const auto& path : paths) {
    if (make_with_parents(path, made) && ::access(path.c_str(), W_OK | X_OK) == 0) continue;
    // Read before the clean-up, because rmdir may overwrite errno.
    const std::string reason = std::strerror(errno);
    // Newest first: rmdir removes only empty directories, and a parent is made before its child.
    for (const auto& dir : std::views::reverse(made)) ::rmdir(dir.c_str());
    return std::unexpected("cannot create the website data directory " + path + ": " + reason);
  }
  return {};
}

}  // namespace vask::core
