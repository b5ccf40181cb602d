/*
 * Checks BigInt at the edges where sign, rounding or size decides the outcome. Many tests are
 * tables of exact cases: operands come from i, dec, make or pow2, one operation runs, and the
 * result is compared as a whole value. Operations that can refuse return an optional, which is
 * dereferenced directly where a result is certain and examined where refusal is the point. The
 * limit behind those refusals is 65,536 limbs of 32 bits. The last tests follow allocations
 * through a counting memory resource and call the magnitude functions on bare limbs.
 */
#include "bigint/bigint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory_resource>

#include "bigint_reference.h"

namespace fenk_js_engine::bigint {
namespace {

using testing::dec;
using testing::i;
using testing::Limbs;
using testing::make;
using testing::text;

// The shift is done unsigned because 2^127 does not fit the signed type. For the same reason the
// minimum is reached as -max - 1 and not by negating 2^127.
constexpr Int128 kInt128Max = static_cast<Int128>((UInt128{1} << 127) - 1);
constexpr Int128 kInt128Min = -kInt128Max - 1;

// The result is dereferenced unchecked, so bits must stay at or below 2,097,119; from 2,097,120 on
// shift_left refuses. The largest count used here is 2,000,000.
BigInt pow2(std::uint64_t bits) {
  return *BigInt::shift_left(i(1), static_cast<std::int64_t>(bits));
}

/// A memory resource that counts what is outstanding, to show where limbs come from.
class CountingResource : public std::pmr::memory_resource {
 public:
  // Bytes handed out and not yet returned. It gets back to 0 only if the sizes released add up to
  // the sizes requested.
  std::size_t outstanding = 0;
  std::size_t allocations = 0;

 private:
  void* do_allocate(std::size_t bytes, std::size_t align) override {
    outstanding += bytes;
    ++allocations;
    return std::pmr::new_delete_resource()->allocate(bytes, align);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
    outstanding -= bytes;
    std::pmr::new_delete_resource()->deallocate(p, bytes, align);
  }
  // Resources compare by identity: equal resources may free each other's blocks, which would throw
  // off the byte counts of two meters.
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override {
    return this == &o;
  }
};

// Zero has a single form, no limbs and no sign, so equality can compare sign and limbs directly.
// The rows reach it by different routes; in -5 % 5, for example, the remainder would take the
// dividend's minus sign if zero were not exempt.
TEST(BigInt, NormalisedZeroIsNeverNegative) {
  struct Case {
    const char* name;
    BigInt value;
  } cases[] = {
      {"default", BigInt()},
      {"a + -a",
       *BigInt::add(dec("123456789012345678901234567890"), dec("-123456789012345678901234567890"))},
      {"-0 parsed", *BigInt::parse("-0")},
      {"-0.0", *BigInt::from_f64(-0.0)},
      {"neg 0", BigInt::neg(BigInt())},
      {"-5 * 0", *BigInt::mul(i(-5), BigInt())},
      {"-5 % 5", BigInt::div_rem(i(-5), i(5))->second},
      {"-1 & 0", bitwise(i(-1), BigInt(), BitOp::And)},
      {"zero padded limbs", make(true, {0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.value.is_zero());
    EXPECT_FALSE(c.value.negative());
    EXPECT_TRUE(c.value.mag().empty());
    EXPECT_EQ(c.value, BigInt());
  }
}

// Each row satisfies q * d + r = a with r on the dividend's side: -7 / 2 gives -3 and -1, since -3
// * 2 - 1 = -7. Floor division would give -4 and 1 instead.
TEST(BigInt, DivRemTruncatesTowardZeroWithTheDividendsSign) {
  struct Case {
    Int128 a, d, q, r;
  } cases[] = {
      {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {3, 7, 0, 3},
      {7, 2, 3, 1},    {-3, 7, 0, -3}, {6, -3, -2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::text(i(c.a)) + " / " + testing::text(i(c.d)));
    const auto qr = BigInt::div_rem(i(c.a), i(c.d));
    ASSERT_TRUE(qr.has_value());
    EXPECT_EQ(qr->first, i(c.q));
    EXPECT_EQ(qr->second, i(c.r));
  }
  EXPECT_FALSE(BigInt::div_rem(i(5), BigInt()).has_value());
  EXPECT_FALSE(BigInt::div_rem(BigInt(), BigInt()).has_value());
}

// A negative value whose dropped bits are not all zero moves one further from zero: -5 >> 1 is -3,
// while -4 >> 1 is exactly -2. In the carry row the magnitude 2^64 - 1 shifts to 2^32 - 1, and the
// extra one makes it 2^32, which needs a second limb.
TEST(BigInt, ShiftRightFloorsAndShiftLeftByANegativeCountShiftsRight) {
  struct Case {
    Int128 x;
    std::uint64_t n;
    Int128 expected;
  } cases[] = {
      {-5, 1, -3},
      {-4, 1, -2},
      {-1, 1000, -1},
      {5, 100, 0},
      {5, 1, 2},
      {-1, 0, -1},
      {-(Int128{1} << 64) + 1, 32, -(Int128{1} << 32)},  // the rounding carries into a new limb
      {-(Int128{1} << 64), 32, -(Int128{1} << 32)},
      {-(Int128{3} << 40), 41, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::text(i(c.x)) + " >> " + std::to_string(c.n));
    EXPECT_EQ(BigInt::shift_right(i(c.x), c.n), i(c.expected));
  }
  for (const Int128 x : {Int128{-12345}, Int128{12345}, Int128{7}}) {
    EXPECT_EQ(BigInt::shift_left(i(x), -3), BigInt::shift_right(i(x), 3));
  }
  EXPECT_EQ(BigInt::shift_right(i(-7), std::numeric_limits<std::uint64_t>::max()), i(-1));
  // The smallest int64 has no positive counterpart in its type, so plainly negating the count
  // would overflow. The shift is by 2^63 and still has to give the floor, -1.
  EXPECT_EQ(BigInt::shift_left(i(-7), std::numeric_limits<std::int64_t>::min()), i(-1));
  // Zero stays zero for any count, so it is exempt from the size estimate; -1 with the same count
  // is refused in the next test.
  EXPECT_EQ(BigInt::shift_left(BigInt(), std::numeric_limits<std::int64_t>::max()), BigInt());
}

TEST(BigInt, ShiftLeftRefusesByTheLimbEstimate) {
  // 2097119 is 65534 * 32 + 31. The estimate of 1 + 65534 limbs plus one for a carry just reaches
  // 65,536, though the result needs only 65,535. One bit more raises the estimate to 65,537, so
  // the shift is refused even though its result would have 65,536 limbs.
  const auto just_fits = BigInt::shift_left(i(1), 2097119);
  ASSERT_TRUE(just_fits.has_value());
  EXPECT_EQ(just_fits->mag().size(), 65535u);
  EXPECT_FALSE(BigInt::shift_left(i(1), 2097120).has_value());
  EXPECT_FALSE(BigInt::shift_left(i(-1), std::numeric_limits<std::int64_t>::max()).has_value());

  // Here the carry limb is really used: the top bit of limb 65,535 moves into a new limb with
  // value 1, and the result is exactly at the ceiling.
  Limbs top_bit(65535, 0);
  top_bit.back() = 0x80000000u;
  const auto grown = BigInt::shift_left(make(false, top_bit), 1);
  ASSERT_TRUE(grown.has_value());
  EXPECT_EQ(grown->mag().size(), 65536u);
  EXPECT_EQ(grown->mag().back(), 1u);
}

TEST(BigInt, PowRefusalsAndSpecialBases) {
  // An exponent of three limbs does not fit in 64 bits, yet bases 0, 1 and -1 still have an
  // answer. For -1 only the lowest bit of the exponent matters, hence one odd and one even value.
  const BigInt three_limbs = make(false, {1, 0, 1});  // odd, 2^64 + 1
  const BigInt three_limbs_even = make(false, {2, 0, 1});
  struct Case {
    const char* name;
    BigInt base, e;
    std::optional<BigInt> expected;
  } cases[] = {
      {"0 ** 0", BigInt(), BigInt(), i(1)},
      {"5 ** 0", i(5), BigInt(), i(1)},
      {"0 ** 7", BigInt(), i(7), BigInt()},
      {"-1 ** odd three-limb", i(-1), three_limbs, i(-1)},
      {"-1 ** even three-limb", i(-1), three_limbs_even, i(1)},
      {"1 ** three-limb", i(1), three_limbs, i(1)},
      {"2 ** three-limb", i(2), three_limbs, std::nullopt},
      {"0 ** three-limb", BigInt(), three_limbs, BigInt()},
      {"2 ** -1", i(2), i(-1), std::nullopt},
      {"0 ** -1", BigInt(), i(-1), std::nullopt},
      {"1 ** -1", i(1), i(-1), std::nullopt},
      {"2 ** 1048577", i(2), i(1048577), std::nullopt},
      {"3 ** 1048577", i(3), i(1048577), std::nullopt},
      {"-3 ** 3", i(-3), i(3), i(-27)},
      {"-3 ** 4", i(-3), i(4), i(81)},
      {"-2 ** 5", i(-2), i(5), i(-32)},
      {"7 ** 30", i(7), i(30), dec("22539340290692258087863249")},
      {"2^64 ** 2", pow2(64), i(2), pow2(128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BigInt::pow(c.base, c.e), c.expected);
  }
  // The estimate is the base's bit length times the exponent: 2 has two bits, and 2 * 1048576 just
  // reaches the limit. The real result has 1,048,577 bits, or 32,769 limbs, so 2 ** 1048577 above
  // is refused although its value would fit.
  const auto big = BigInt::pow(i(2), i(1048576));  // estimate exactly 2,097,152 bits
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->mag().size(), 32769u);
  EXPECT_EQ(*big, pow2(1048576));
}

TEST(BigInt, PowMatchesRepeatedMultiplication) {
  const BigInt base = dec("-98765432109876543210123");
  // Multiplying after the check keeps expected equal to base^e at each comparison. The negative
  // base makes the sign alternate with e.
  BigInt expected = i(1);
  for (int e = 0; e <= 40; ++e) {
    EXPECT_EQ(BigInt::pow(base, i(e)), expected) << "exponent " << e;
    expected = *BigInt::mul(expected, base);
  }
}

TEST(BigInt, ProductsAndSumsAtTheCeiling) {
  const Limbs ones(32768, 0xFFFFFFFFu);
  Limbs shifted(32769, 0);  // 2^(32·32768)
  shifted.back() = 1;
  // (2^(32·32768) - 1)^2 and 2^(32·32768) · (2^(32·32768) - 1) have exactly 65,536 limbs.
  for (const BigInt& a : {make(false, ones), make(true, shifted)}) {
    const auto product = BigInt::mul(a, make(false, ones));
    ASSERT_TRUE(product.has_value());
    EXPECT_EQ(product->mag().size(), 65536u);
    EXPECT_EQ(product->negative(), a.negative());
  }
  // (2^(32·32769) - 1) (2^(32·32768) - 1) has 65,537: computed, then refused...
  const BigInt longer = make(false, Limbs(32769, 0xFFFFFFFFu));
  EXPECT_GT(BigInt::mul_cost(longer, make(false, ones)), 0u);
  EXPECT_FALSE(BigInt::mul(longer, make(false, ones)).has_value());
  // ...while len a + len b - 1 over the ceiling is refused before computing, at no cost.
  EXPECT_FALSE(BigInt::mul(make(false, shifted), make(true, shifted)).has_value());
  EXPECT_EQ(BigInt::mul_cost(make(false, shifted), make(true, shifted)), 0u);

  const BigInt max = make(false, Limbs(65536, 0xFFFFFFFFu));
  // The carry runs through all the limbs into a new one. The two lines below reach the same
  // magnitude, 2^2097152, through sub, the last with a negative sign.
  EXPECT_FALSE(BigInt::add(max, i(1)).has_value());
  EXPECT_FALSE(BigInt::sub(max, i(-1)).has_value());
  EXPECT_FALSE(BigInt::sub(i(-1), max).has_value());
  EXPECT_EQ(BigInt::sub(max, max), BigInt());
  EXPECT_EQ(BigInt::add(max, BigInt()), max);
}

// Negative values act as if extended by endless ones: -12 ends in 10100 and 10 is 01010, so And
// gives 0 and Or gives ...11110, which is -2. Each row also runs with its operands swapped, as the
// three operators are symmetric.
TEST(BigInt, BitwiseOnTwosComplement) {
  struct Case {
    Int128 a, b;
    BitOp op;
    Int128 expected;
  } cases[] = {
      {-1, 123456789, BitOp::And, 123456789},
      {-1, -987654321987654321, BitOp::And, -987654321987654321},
      {12, 10, BitOp::And, 8},
      {12, 10, BitOp::Or, 14},
      {12, 10, BitOp::Xor, 6},
      {-12, 10, BitOp::And, 0},
      {-12, 10, BitOp::Or, -2},
      {-12, 10, BitOp::Xor, -2},
      {-12, -10, BitOp::And, -12},
      {-12, -10, BitOp::Or, -10},
      {-12, -10, BitOp::Xor, 2},
      {-(Int128{1} << 32), (Int128{1} << 32) - 1, BitOp::Or, -1},
      {-(Int128{1} << 64), -1, BitOp::Xor, (Int128{1} << 64) - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::text(i(c.a)) + " op " + testing::text(i(c.b)));
    const Int128 a = c.a;
    const Int128 b = c.b;
    EXPECT_EQ(bitwise(i(a), i(b), c.op), i(c.expected));
    EXPECT_EQ(bitwise(i(b), i(a), c.op), i(c.expected));
  }
  const BigInt max = make(false, Limbs(65536, 0xFFFFFFFFu));
  // Flipping every bit of max gives -max - 1 = -2^2097152, whose magnitude needs one limb more
  // than the ceiling. bitwise returns a plain BigInt, not an optional, so it has no way to refuse
  // this.
  const BigInt wide = bitwise(i(-1), max, BitOp::Xor);
  EXPECT_TRUE(wide.negative());
  ASSERT_EQ(wide.mag().size(), 65537u);
  EXPECT_EQ(wide.mag().back(), 1u);
  // A result of 65,537 limbs is refused by a later sum of the same size.
  EXPECT_FALSE(BigInt::add(wide, BigInt()).has_value());
  // The sum is -(2^2097152 - 1), back at 65,536 limbs. The ceiling applies to the result, not to
  // the operands.
  EXPECT_TRUE(BigInt::add(wide, i(1)).has_value());
}

TEST(BigInt, FromF64IsExactOrAbsent) {
  EXPECT_EQ(BigInt::from_f64(-0.0), BigInt());
  EXPECT_FALSE(BigInt::from_f64(-0.0)->negative());
  // 4503599627370495.5 is 2^52 - 0.5, the largest double that still has a fraction.
  for (const double bad : {0.5, -1.5, std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 4503599627370495.5,
                           std::numeric_limits<double>::denorm_min()}) {
    EXPECT_FALSE(BigInt::from_f64(bad).has_value()) << bad;
  }
  // The literal is the double nearest to 10^300, so its exact integer value differs from 10^300
  // after the first 16 digits.
  EXPECT_EQ(BigInt::from_f64(1e300), dec("100000000000000005250476025520442024870446858110815915491"
                                         "585411551180245798890819578637137"
                                         "508044786404370444383288387817694252323536043057564479218"
                                         "478670698284838720092657580373783"
                                         "023379478809005936895323497079994508111903896764088007465"
                                         "274278014249457925878882005684283"
                                         "8115669472196386865459400540160"));
  // 2^53 + 1 has no double, so the literal is already rounded to -2^53 before from_f64 sees it.
  EXPECT_EQ(BigInt::from_f64(-9007199254740993.0), i(-9007199254740992));
  EXPECT_EQ(BigInt::from_f64(9223372036854775808.0), pow2(63));
  EXPECT_EQ(BigInt::from_f64(-9223372036854775808.0), i(-(Int128{1} << 63)));
  // The largest double has 53 one bits, from bit 1023 down to bit 971, which is 2^1024 - 2^971.
  EXPECT_EQ(BigInt::from_f64(std::numeric_limits<double>::max()),
            *BigInt::sub(pow2(1024), pow2(971)));
}

// Converting x to a double first would give wrong answers: 2^53 + 1 would round to 2^53 and look
// equal, and 2^5000 would become infinity and equal inf. NaN has no order, so the result is
// absent.
TEST(BigInt, CmpF64ComparesExactly) {
  using std::strong_ordering;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    BigInt x;
    double f;
    std::optional<strong_ordering> expected;
  } cases[] = {
      {i(5), 5.5, strong_ordering::less},
      {i(5), 4.5, strong_ordering::greater},
      {i(-5), -5.5, strong_ordering::greater},
      {i(-5), -4.5, strong_ordering::less},
      {i(5), 5.0, strong_ordering::equal},
      {i(5), std::nan(""), std::nullopt},
      {BigInt(), -0.0, strong_ordering::equal},
      {BigInt(), 0.25, strong_ordering::less},
      {BigInt(), -0.25, strong_ordering::greater},
      {i(-1), -0.25, strong_ordering::less},
      {pow2(5000), inf, strong_ordering::less},
      {i(-1), -inf, strong_ordering::greater},
      {pow2(1024), std::numeric_limits<double>::max(), strong_ordering::greater},
      {i(9007199254740993), 9007199254740992.0, strong_ordering::greater},
      {pow2(63), 9223372036854775808.0, strong_ordering::equal},
      {i(-(Int128{1} << 80)), -1.2089258196146292e24, strong_ordering::equal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::text(c.x) + " vs " + std::to_string(c.f));
    EXPECT_EQ(BigInt::cmp_f64(c.x, c.f), c.expected);
  }
}

TEST(BigInt, CmpIsTheTotalOrder) {
  // The values must stay strictly ascending, because the test compares every pair and takes the
  // order of the indices as the expected answer.
  const BigInt ordered[] = {dec("-100000000000000000000000"),
                            i(-(Int128{1} << 32)),
                            i(-2),
                            i(-1),
                            BigInt(),
                            i(1),
                            i(0xFFFFFFFF),
                            pow2(32),
                            dec("99999999999999999999999")};
  for (std::size_t a = 0; a < std::size(ordered); ++a) {
    for (std::size_t b = 0; b < std::size(ordered); ++b) {
      EXPECT_EQ(BigInt::cmp(ordered[a], ordered[b]), a <=> b) << a << " " << b;
    }
  }
}

// The range is lopsided: -2^127 fits and 2^127 does not, so the same magnitude is accepted or
// refused by its sign.
TEST(BigInt, I128AtItsBounds) {
  EXPECT_FALSE(pow2(127).to_i128().has_value());
  EXPECT_EQ(BigInt::neg(pow2(127)).to_i128(), kInt128Min);
  EXPECT_EQ(BigInt::sub(pow2(127), i(1))->to_i128(), kInt128Max);
  EXPECT_FALSE(BigInt::sub(BigInt::neg(pow2(127)), i(1))->to_i128().has_value());
  EXPECT_FALSE(pow2(200).to_i128().has_value());
  EXPECT_EQ(BigInt().to_i128(), Int128{0});

  EXPECT_EQ(BigInt::from_i128(kInt128Min), BigInt::neg(pow2(127)));
  EXPECT_EQ(BigInt::from_i128(kInt128Max), *BigInt::sub(pow2(127), i(1)));
  EXPECT_EQ(BigInt::from_i128(0), BigInt());
  EXPECT_EQ(text(BigInt::from_i128(kInt128Min)), "-170141183460469231731687303715884105728");
  EXPECT_EQ(text(BigInt::from_i128(kInt128Max)), "170141183460469231731687303715884105727");
  for (const Int128 v : {kInt128Min, kInt128Max, Int128{-1}, Int128{1} << 64, -(Int128{1} << 96)}) {
    EXPECT_EQ(BigInt::from_i128(v).to_i128(), v);
  }
}

// Between 2^53 and 2^54 doubles are 2 apart, so 2^53 + 1 and 2^53 + 3 are ties and go to the
// neighbour with an even significand, 2^53 and 2^53 + 4. At 2^100 the spacing is 2^48, which makes
// 2^47 the tie. The overflow tie, 2^1024 - 2^970, lies halfway between the largest double and
// 2^1024 and goes to infinity.
TEST(BigInt, ToF64RoundsToNearestEven) {
  const double inf = std::numeric_limits<double>::infinity();
  const double max = std::numeric_limits<double>::max();
  const BigInt p53 = pow2(53);
  struct Case {
    const char* name;
    BigInt x;
    double expected;
  } cases[] = {
      {"zero", BigInt(), 0.0},
      {"2^53 + 1 (tie, down to even)", *BigInt::add(p53, i(1)), 9007199254740992.0},
      {"2^53 + 3 (tie, up to even)", *BigInt::add(p53, i(3)), 9007199254740996.0},
      {"-(2^53 + 1)", *BigInt::sub(BigInt::neg(p53), i(1)), -9007199254740992.0},
      {"2^64 - 1", i((Int128{1} << 64) - 1), 18446744073709551616.0},
      // Ties past 64 bits: the tie bit sits in a lower limb, decided by the sticky bits.
      {"2^100 + 2^47 (tie, down)", *BigInt::add(pow2(100), pow2(47)), std::ldexp(1.0, 100)},
      {"2^100 + 2^47 + 1 (above tie)", *BigInt::add(*BigInt::add(pow2(100), pow2(47)), i(1)),
       std::ldexp(1.0, 100) + std::ldexp(1.0, 48)},
      {"2^100 + 3·2^47 (tie, up)", *BigInt::add(pow2(100), *BigInt::mul(i(3), pow2(47))),
       std::ldexp(1.0, 100) + std::ldexp(1.0, 49)},
      {"largest double", *BigInt::sub(pow2(1024), pow2(971)), max},
      {"just below the overflow tie", *BigInt::sub(*BigInt::sub(pow2(1024), pow2(970)), i(1)), max},
      {"the overflow tie", *BigInt::sub(pow2(1024), pow2(970)), inf},
      {"2^1024", pow2(1024), inf},
      {"-2^1024", BigInt::neg(pow2(1024)), -inf},
      {"2^2000000", pow2(2000000), inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.x.to_f64(), c.expected);
  }
}

TEST(BigInt, ToF64AgreesWithCorrectlyRoundedDecimalReading) {
  testing::Operands gen(16);
  for (int k = 0; k < 400; ++k) {
    // Lengths run from 1 to 40 limbs. From 33 limbs on the magnitude is at least 2^1024, so both
    // sides must give an infinity of the right sign.
    const BigInt x = gen.value(1 + gen.next() % 40);
    const std::string digits = text(x);
    EXPECT_EQ(x.to_f64(), std::strtod(digits.c_str(), nullptr)) << digits;
  }
}

TEST(BigInt, DiagnosticRendering) {
  EXPECT_EQ(debug_string(BigInt()), "BigInt { negative: false, mag: [] }");
  // The limbs print lowest first: 2 * 2^32 + 1 is [1, 2].
  EXPECT_EQ(debug_string(i(-((Int128{2} << 32) + 1))), "BigInt { negative: true, mag: [1, 2] }");
}

TEST(BigInt, LimbsComeFromTheCallersResourceAndCopiesShareThem) {
  // Declared outside the inner block so that it outlives the values that return their memory to it
  // when the block ends.
  CountingResource meter;
  {
    const BigInt a = *BigInt::parse("123456789012345678901234567890123456789", &meter);
    const std::size_t after_parse = meter.outstanding;
    EXPECT_GT(after_parse, 0u);
    const BigInt copy = a;  // shared, not copied
    EXPECT_EQ(meter.outstanding, after_parse);
    EXPECT_EQ(copy.mag().data(), a.mag().data());
    // Each result names the meter again, so its limbs are counted as well; after the block the
    // total must be back at 0.
    const auto product = BigInt::mul(a, a, &meter);
    const auto qr = BigInt::div_rem(*product, i(977), &meter);
    const auto power = BigInt::pow(a, i(300), &meter);
    const std::pmr::string digits = power->to_string_radix(10, &meter);
    EXPECT_GT(meter.outstanding, after_parse);
  }
  EXPECT_EQ(meter.outstanding, 0u);
  EXPECT_GT(meter.allocations, 5u);
}

TEST(BigInt, MagnitudeOperations) {
  using testing::to_limbs;
  // The two limbs hold 2^64 - 1, so adding 1 carries through both into a third, and the
  // subtraction below borrows all the way back and drops the emptied top limb.
  const Limbs a = {0xFFFFFFFFu, 0xFFFFFFFFu};
  EXPECT_EQ(to_limbs(mag_add(a, Limbs{1})), (Limbs{0, 0, 1}));
  EXPECT_EQ(to_limbs(mag_add(Limbs{}, Limbs{})), Limbs{});
  EXPECT_EQ(to_limbs(mag_sub(Limbs{0, 0, 1}, Limbs{1})), a);
  EXPECT_TRUE(mag_sub(a, a).empty());
  // 33 bits are one whole limb and one bit: the low limb becomes 0, 0x80000001 doubles to 2, and
  // its top bit moves into a third limb.
  EXPECT_EQ(to_limbs(mag_shl_bits(Limbs{0x80000001u}, 33)), (Limbs{0, 2, 1}));
  // With no bits left over after whole limbs, the carry part needs care: shifting a 32-bit limb by
  // 32 is undefined in C++.
  EXPECT_EQ(to_limbs(mag_shl_bits(Limbs{5, 6}, 64)), (Limbs{0, 0, 5, 6}));
  EXPECT_TRUE(mag_shl_bits(Limbs{}, 5).empty());
  EXPECT_EQ(to_limbs(mag_shr_bits(Limbs{0, 2, 1}, 33)), (Limbs{0x80000001u}));
  EXPECT_EQ(to_limbs(mag_shr_bits(Limbs{7, 5}, 32)), (Limbs{5}));
  EXPECT_TRUE(mag_shr_bits(Limbs{5}, 32).empty());
}

}  // namespace
}  // namespace fenk_js_engine::bigint
