// SPDX-License-Identifier: MIT
// Every case of the public URL conformance data.
#include <gtest/gtest.h>

#include <string>

#include "json_lite.h"
#include "shell/url/url.h"

namespace vask::url {
namespace {

using testing::Json;

const Json& load(const char* name) {
  static std::map<std::string, Json> files;
  auto it = files.find(name);
  if (it == files.end()) {
    auto json = testing::read_json_file(std::string(VASK_TEST_DATA_DIR) + "/url/" + name);
    if (!json || json->array() == nullptr) {
      ADD_FAILURE() << "cannot read " << name;
      json = Json{testing::JsonArray{}};
    }
    it = files.emplace(name, std::move(*json)).first;
  }
  return it->second;
}

std::string field(const Json& c, const char* key) {
  const Json* v = c.member(key);
  return v != nullptr && v->string() != nullptr ? *v->string() : std::string();
}

std::string port_text(const Url& u) { return u.port() ? std::to_string(*u.port()) : ""; }

TEST(UrlConformance, EveryUrlTestDataCaseParsesAsExpected) {
  int cases = 0;
  for (const Json& c : *load("urltestdata.json").array()) {
    if (c.object() == nullptr) continue;  // comment line
    ++cases;
    const std::string input = field(c, "input");
    SCOPED_TRACE("input: \"" + input + "\" base: \"" + field(c, "base") + "\"");

    std::optional<Url> base;
    const Json* base_json = c.member("base");
    if (base_json != nullptr && !base_json->is_null()) {
      auto parsed_base = parse(*base_json->string());
      EXPECT_TRUE(parsed_base.has_value()) << "the base must parse";
      if (!parsed_base) continue;
      base = std::move(*parsed_base);
    }
    auto result = parse(input, base ? &*base : nullptr);

    if (c.member("failure") != nullptr) {
      EXPECT_FALSE(result.has_value()) << "parsed as " << (result ? result->href() : "");
      continue;
    }
    if (!result) {
      ADD_FAILURE() << "failed with " << message(result.error());
      continue;
    }
    const Url& u = *result;
    EXPECT_EQ(u.href(), field(c, "href"));
    EXPECT_EQ(u.protocol(), field(c, "protocol"));
    EXPECT_EQ(u.username(), field(c, "username"));
    EXPECT_EQ(u.password(), field(c, "password"));
    EXPECT_EQ(u.host_with_port(), field(c, "host"));
    EXPECT_EQ(u.host(), field(c, "hostname"));
    EXPECT_EQ(port_text(u), field(c, "port"));
    EXPECT_EQ(u.pathname(), field(c, "pathname"));
    EXPECT_EQ(u.search(), field(c, "search"));
    EXPECT_EQ(u.hash(), field(c, "hash"));
    if (c.member("origin") != nullptr) {
      EXPECT_EQ(u.origin(), field(c, "origin"));
    }
    // Serialising is stable: the href parses to itself.
    auto again = parse(u.href());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->href(), u.href());
  }
  EXPECT_GT(cases, 800);
}

TEST(UrlConformance, EveryToAsciiCaseGivesTheExpectedHost) {
  int cases = 0;
  for (const Json& c : *load("toascii.json").array()) {
    if (c.object() == nullptr) continue;
    ++cases;
    const std::string input = field(c, "input");
    SCOPED_TRACE("input: \"" + input + "\"");
    const Json* output = c.member("output");
    EXPECT_NE(output, nullptr);
    if (output == nullptr) continue;

    auto as_host = parse("https://" + input + "/x");
    auto direct = domain_to_ascii(input);
    if (output->is_null()) {
      EXPECT_FALSE(as_host.has_value()) << as_host->href();
      EXPECT_FALSE(direct.has_value()) << *direct;
      continue;
    }
    EXPECT_TRUE(as_host.has_value()) << message(as_host.error());
    if (as_host) {
      EXPECT_EQ(as_host->host(), *output->string());
      EXPECT_EQ(as_host->pathname(), "/x");
    }
    EXPECT_TRUE(direct.has_value()) << message(direct.error());
    if (direct) {
      EXPECT_EQ(*direct, *output->string());
    }
  }
  EXPECT_GT(cases, 50);
}

}  // namespace
}  // namespace vask::url
