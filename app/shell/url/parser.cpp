#include "shell/url/url.h"

namespace vask::url {

// Placeholder until the state machine lands: refuses every input.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  if (input.size() >= (std::uint64_t{1} << 32)) return std::unexpected(ParseError::Overflow);
  (void)base;
  return std::unexpected(ParseError::RelativeUrlWithoutBase);
}

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
  (void)domain;
  return std::unexpected(ParseError::InvalidInternationalDomainName);
}

}  // namespace vask::url
