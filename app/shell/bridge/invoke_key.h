// SPDX-License-Identifier: MIT
// The per-process key that a page must send with every command.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace vask::bridge {

// Fills a buffer from an entropy source; 0 on success, else an errno value.
using EntropySource = std::function<int(void* buffer, std::size_t length)>;

// The operating system's source (getentropy).
int system_entropy(void* buffer, std::size_t length);

// 16 random bytes in Z85: 20 characters. The error names the failure of the entropy source.
std::expected<std::string, std::string> generate_invoke_key(
    const EntropySource& entropy = system_entropy);

}  // namespace vask::bridge
