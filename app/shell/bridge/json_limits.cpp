// SPDX-License-Identifier: MIT
#include "shell/bridge/json_limits.h"

#include <malloc.h>

namespace vask::bridge {

namespace {

using nlohmann::json;

// Counts depth and values; stops at the first bound exceeded or at the first syntax error.
class BoundsCheck {
 public:
  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const std::string&) { return value(); }
  bool string(std::string&) { return value(); }
  bool binary(json::binary_t&) { return value(); }
  bool start_object(std::size_t) { return open(); }
  // Keys are not counted: {"a":1} makes two values, the object and the 1.
  bool key(std::string&) { return true; }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  // Keeps the parser's own message; returning false ends the pass.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool value() {
    if (++values_ <= kMaxJsonValues) return true;
    error_ = "JSON with more than " + std::to_string(kMaxJsonValues) + " values";
    return false;
  }
  // A container counts as a value before it counts as a level. 128 nested arrays pass, and the
  // 129th stops the parse.
  bool open() {
    if (!value()) return false;
    if (++depth_ <= kMaxJsonDepth) return true;
    error_ = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  bool close() {
    // The parser reports an end only for a container it has opened, so depth_ cannot drop below
    // zero.
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  std::size_t values_ = 0;
  std::string error_;
};

// Below this a message's memory is the allocator's to reuse.
constexpr std::size_t kTrimAfter = std::size_t{4} << 20;

}  // namespace

// Reads the text twice: first with BoundsCheck, which only counts, then building the document once
// the bounds are known to hold. The cost is a second scan of each accepted message.
std::expected<json, std::string> parse_bounded_json(std::string_view text) {
  BoundsCheck check;
  if (!json::sax_parse(text, &check)) {
    if (check.error().empty()) return std::unexpected(std::string("JSON could not be read"));
    return std::unexpected(check.error());
  }
  try {
    // The throwing parse is wrapped so that callers get failures only through the return value.
    return json::parse(text);
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

void release_memory_after(std::size_t message_size) {
  // Trimming makes glibc search its heap for free pages, so it is kept for messages of 4 MiB
  // (4194304 bytes) and up. Callers should destroy the message's data first, or those pages are
  // still in use.
  if (message_size >= kTrimAfter) malloc_trim(0);
}

}  // namespace vask::bridge
