#include <gtest/gtest.h>

#include "fenk_common/text.h"

namespace {

TEST(WhiteSpace, HoldsExactlyTheTwentyFivePropertyCodePoints) {
  int count = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) count += fenk_common::is_white_space(cp) ? 1 : 0;
  EXPECT_EQ(count, 25);
  for (char32_t cp : {0x09u, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x200Au, 0x2028u,
                      0x2029u, 0x202Fu, 0x205Fu, 0x3000u})
    EXPECT_TRUE(fenk_common::is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  // Look-alikes that are not White_Space: zero-width space, byte-order mark, Mongolian
  // vowel separator, NUL.
  for (char32_t cp : {0x200Bu, 0xFEFFu, 0x180Eu, 0x0u})
    EXPECT_FALSE(fenk_common::is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
}

}  // namespace
