// SPDX-License-Identifier: MIT
// Reading JSON that a page sends, within bounds: a message may not nest deeper, or hold more
// values, than a page of an ops application ever needs. The bounds are checked by a pass that
// builds nothing, so an oversized message costs no memory before it is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vask::bridge {

inline constexpr std::size_t kMaxJsonDepth = 128;
inline constexpr std::size_t kMaxJsonValues = std::size_t{1} << 22;

// The document, or the parser's message: nlohmann's for text that is not JSON, ours for text
// that exceeds a bound.
std::expected<nlohmann::json, std::string> parse_bounded_json(std::string_view text);

// Hands a large document's memory back to the system once it is gone; small ones are left to
// the allocator.
void release_memory_after(std::size_t message_size);

}  // namespace vask::bridge
