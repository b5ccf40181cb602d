// Work figures: from sizes alone, zero for what is refused before the work, and in step
// with the work the operations actually do.

#include <gtest/gtest.h>

#include <string>

#include "bigint/bigint.h"
#include "bigint_reference.h"

namespace fenk_js_engine::bigint {
namespace {

using testing::i;
using testing::Limbs;
using testing::make;

// A positive value of exactly n limbs. The repeated limb is non-zero, so nothing is trimmed from
// the top and each cost row can be read by length alone.
BigInt limbs(std::size_t n) { return make(false, Limbs(n, 0x9E3779B9u)); }

TEST(BigIntCost, RefusalsBeforeTheWorkCostNothing) {
  EXPECT_EQ(BigInt::mul_cost(limbs(40000), limbs(30000)), 0u);
  // 32768 + 32770 - 1 is 65,537 limbs, one over the ceiling of 65,536; 32768 by 32769 limbs would
  // still be computed.
  EXPECT_EQ(BigInt::mul_cost(limbs(32768), limbs(32770)), 0u);
  EXPECT_EQ(BigInt::pow_cost(i(3), i(1048577)), 0u);
  EXPECT_EQ(BigInt::pow_cost(i(3), i(-1)), 0u);
  EXPECT_EQ(BigInt::pow_cost(i(3), make(false, {0, 0, 1})), 0u);
  // 2097120 bits are 65,535 whole limbs. With the one limb of the operand and one more for a carry
  // the estimate is 65,537, over the ceiling.
  EXPECT_EQ(BigInt::shift_left_cost(i(1), 2097120), 0u);
  EXPECT_EQ(BigInt::div_rem_cost(limbs(100), BigInt()), 0u);
}

TEST(BigIntCost, Rows) {
  struct Case {
    const char* name;
    std::uint64_t cost;
    // Where both bounds are equal the figure is pinned exactly: 2 ** 1048576 costs 32,769, the
    // limb count of its result (1048576 / 32 + 1). The to_i128 and cmp_f64 rows expect 5 and 34
    // even for 50,000 limbs, so those figures must not grow with the value.
    std::uint64_t at_least;
    std::uint64_t at_most;
  } cases[] = {
      {"add 1000 + 10", BigInt::add_cost(limbs(1000), limbs(10)), 1000, 1002},
      {"sub 10 - 1000", BigInt::sub_cost(limbs(10), limbs(1000)), 1000, 1002},
      {"neg 500", BigInt::neg_cost(limbs(500)), 500, 500},
      {"mul 10 x 10", BigInt::mul_cost(limbs(10), limbs(10)), 100, 140},
      {"mul 1000 x 1", BigInt::mul_cost(limbs(1000), limbs(1)), 1000, 2002},
      // Karatsuba: well under the schoolbook's 10^8 at 10,000 limbs, over 10^7.
      {"mul 10000 x 10000", BigInt::mul_cost(limbs(10000), limbs(10000)), 10000000, 40000000},
      {"mul at the ceiling", BigInt::mul_cost(limbs(32768), limbs(32768)), 50000000, 200000000},
      {"div 2000 / 1000", BigInt::div_rem_cost(limbs(2000), limbs(1000)), 1000000, 1100000},
      {"div 10 / 1000", BigInt::div_rem_cost(limbs(10), limbs(1000)), 10, 30},
      {"shift left 1000 by 320", BigInt::shift_left_cost(limbs(1000), 320), 1010, 1012},
      {"shift right 1000", BigInt::shift_right_cost(limbs(1000), 5), 1000, 1000},
      {"bitwise 1000 & 3", BigInt::bitwise_cost(limbs(1000), limbs(3)), 2002, 2002},
      {"pow 2 ** 1048576 (one bit)", BigInt::pow_cost(i(2), i(1048576)), 32769, 32769},
      {"pow 3 ** 1000000", BigInt::pow_cost(i(3), i(1000000)), 50000000, 300000000},
      {"pow -1 ** 2^64", BigInt::pow_cost(i(-1), make(false, {0, 0, 1})), 1, 1},
      {"to_i128", BigInt::to_i128_cost(limbs(50000)), 5, 5},
      {"cmp_f64", BigInt::cmp_f64_cost(limbs(50000)), 34, 34},
      {"decimal text of 1000 limbs", BigInt::to_string_radix_cost(limbs(1000), 10), 500000,
       2000000},
      {"hex text of 1000 limbs", BigInt::to_string_radix_cost(limbs(1000), 16), 9000, 9100},
      {"20,000 decimal digits", BigInt::parse_cost(std::string(20000, '7')), 100000, 2000000},
      {"a huge decimal text is capped", BigInt::parse_cost(std::string(60000000, '7')), 60000000,
       600000000},
  };
  for (const Case& c : cases) {
    EXPECT_GE(c.cost, c.at_least) << c.name;
    EXPECT_LE(c.cost, c.at_most) << c.name;
  }
}

TEST(BigIntCost, GrowsWithTheOperands) {
  std::uint64_t last_mul = 0;
  std::uint64_t last_text = 0;
  std::uint64_t last_parse = 0;
  // The sizes run 1, 2, 4, 7, 11 and on. They stop at 32,768 because mul refuses two longer
  // operands of equal length; its cost is then 0, which would break the strict growth.
  for (std::size_t n = 1; n <= 32768; n = n * 3 / 2 + 1) {
    const std::uint64_t mul = BigInt::mul_cost(limbs(n), limbs(n));
    const std::uint64_t text = BigInt::to_string_radix_cost(limbs(n), 10);
    // Nine digits per limb, since 10^9 is the largest power of ten below 2^32.
    const std::uint64_t parse = BigInt::parse_cost(std::string(9 * n, '1'));
    EXPECT_GT(mul, last_mul) << n;
    EXPECT_GT(text, last_text) << n;
    EXPECT_GT(parse, last_parse) << n;
    last_mul = mul;
    last_text = text;
    last_parse = parse;
  }
}

}  // namespace
}  // namespace fenk_js_engine::bigint
