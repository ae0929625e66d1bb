// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

#include "shell/bridge/invoke_key.h"
#include "shell/bridge/z85.h"

namespace vask::bridge {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Exercises the Z85 codec and the invoke key built on it. Four bytes become five characters, so
// fixed vectors run in both directions, and input with a wrong length, character or range must
// yield its own error. The key tests inject an entropy source when they need a known result or a
// failure, and use the system source when only length and difference matter.
TEST(Z85, PublishedVectors) {
  const Bytes hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  const Bytes curve_key = {0x54, 0xFC, 0xBA, 0x24, 0xE9, 0x32, 0x49, 0x96, 0x93, 0x16, 0xFB,
                           0x61, 0x7C, 0x87, 0x2B, 0xB0, 0xC1, 0xD1, 0xFF, 0x14, 0x80, 0x04,
                           0x27, 0xC5, 0x94, 0xCB, 0xFA, 0xCF, 0x1B, 0xC2, 0xD6, 0x52};
  const std::pair<Bytes, std::string> vectors[] = {
      {hello, "HelloWorld"},
      {curve_key, "rq:rM>}U?@Lns47E1%kR.o@n%FcmmsL/@{H8]yf7"},
      {{}, ""},
      {{0, 0, 0, 0}, "00000"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(z85_encode(bytes), text);
    EXPECT_EQ(z85_decode(text), bytes) << text;
  }
}

TEST(Z85, EveryByteValueRoundTrips) {
  Bytes all(256);
  std::iota(all.begin(), all.end(), 0);
  auto text = z85_encode(all);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), 320u);
  EXPECT_EQ(z85_decode(*text), all);
}

TEST(Z85, RejectsBadInput) {
  EXPECT_EQ(z85_encode(Bytes{1, 2, 3}).error(), Z85Error::BadLength);
  EXPECT_EQ(z85_decode("Hell").error(), Z85Error::BadLength);
  // Five characters pass the length check, so this and the next input get as far as the alphabet
  // check, where the quote and the space fail.
  EXPECT_EQ(z85_decode("Hell\"").error(), Z85Error::BadCharacter);
  EXPECT_EQ(z85_decode("Hell ").error(), Z85Error::BadCharacter);
  // 85^5 - 1 does not fit in 32 bits; "%nSc1" is 2^32.
  EXPECT_EQ(z85_decode("#####").error(), Z85Error::Overflow);
  EXPECT_EQ(z85_decode("%nSc1").error(), Z85Error::Overflow);
}

TEST(InvokeKey, SixteenEntropyBytesInZ85) {
  const Bytes entropy = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B,
                         0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  // An entropy source fills the buffer and returns 0, or returns an errno value as in the failure
  // test below. Its 16 bytes are four groups, which gives 4 * 5 = 20 characters.
  auto key = generate_invoke_key([&](void* buffer, std::size_t length) {
    EXPECT_EQ(length, 16u);
    std::memcpy(buffer, entropy.data(), length);
    return 0;
  });
  EXPECT_EQ(key, "HelloWorldHelloWorld");
}

TEST(InvokeKey, SystemKeysAreTwentyCharactersAndDiffer) {
  auto a = generate_invoke_key();
  auto b = generate_invoke_key();
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(a->size(), 20u);
  EXPECT_TRUE(z85_decode(*a).has_value());
  // With 128 random bits a chance repeat is negligible, so equal keys would mean that fresh
  // entropy is not reaching the key.
  EXPECT_NE(*a, *b);
}

TEST(InvokeKey, EntropyFailureIsAnError) {
  auto key = generate_invoke_key([](void*, std::size_t) { return EIO; });
  ASSERT_FALSE(key.has_value());
  EXPECT_NE(key.error().find(std::strerror(EIO)), std::string::npos) << key.error();
}

}  // namespace
}  // namespace vask::bridge
