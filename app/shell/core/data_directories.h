// SPDX-License-Identifier: MIT
// The client's own directories (website data, caches), made before anything is started that
// would write into them.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace vask::core {

// Makes each directory (and its missing parents) private to the user, in order, and checks that
// this process can write into it. On the first that cannot be made, every directory this call
// made is removed again, so a failed start leaves nothing behind, and the error names it:
// "cannot create the website data directory <path>: <reason>".
std::expected<void, std::string> make_data_directories(const std::vector<std::string>& paths);

}  // namespace vask::core
