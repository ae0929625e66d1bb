// SPDX-License-Identifier: MIT
#include "shell/bridge/invoke_key.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "shell/bridge/z85.h"

namespace vask::bridge {

// Makes the key by filling 16 bytes from an entropy source given as a function and encoding them
// as text. If either step fails, a message is returned instead of a key. The default source folds
// getentropy's result and errno into one return value.
int system_entropy(void* buffer, std::size_t length) {
  return ::getentropy(buffer, length) == 0 ? 0 : errno;
}

std::expected<std::string, std::string> generate_invoke_key(const EntropySource& entropy) {
  std::array<std::uint8_t, 16> bytes{};
  if (const int error = entropy(bytes.data(), bytes.size()); error != 0) {
    return std::unexpected("failed to read the invoke key from the entropy source: " +
                           std::string(std::strerror(error)));
  }
  // Z85 takes input in groups of four bytes, which 16 satisfies.
  auto key = z85_encode(bytes);
  if (!key) return std::unexpected(std::string("failed to encode the invoke key"));
  return std::move(*key);
}

}  // namespace vask::bridge
