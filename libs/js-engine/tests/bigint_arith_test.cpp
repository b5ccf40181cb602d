// Products, quotients and shifts on seeded random operands up to a few thousand limbs,
// checked against the reference algorithms and against each other.

#include <gtest/gtest.h>

#include <string>

#include "bigint/bigint.h"
#include "bigint_reference.h"

namespace fenk_js_engine::bigint {
namespace {

using testing::i;
using testing::Limbs;
using testing::make;
using testing::to_limbs;

// Lengths around the switches (limb by limb up to 8 limbs, schoolbook words below 48 limbs,
// Karatsuba above, pieces for unbalanced pairs), and a few thousand.
const std::pair<std::size_t, std::size_t> kProductSizes[] = {
    {1, 1},       {2, 1},       {9, 9},       {39, 39},    {47, 47},    {48, 48},
    {49, 49},     {97, 49},     {96, 48},     {79, 41},    {80, 80},    {81, 81},
    {120, 41},    {161, 80},    {500, 41},    {333, 170},  {1000, 999}, {1001, 40},
    {2048, 2048}, {3001, 1500}, {4000, 3999}, {4096, 100},
};

// Each size pair gets three rounds from one generator with a fixed seed, so a failure repeats on
// the next run. The rows share that generator, so adding or moving a size changes the operands of
// the rows after it.
TEST(BigIntArith, ProductsMatchSchoolbook) {
  testing::Operands gen(1);
  for (const auto& [la, lb] : kProductSizes) {
    for (int round = 0; round < 3; ++round) {
      const BigInt a = gen.value(la);
      const BigInt b = gen.value(lb);
      SCOPED_TRACE(std::to_string(la) + " x " + std::to_string(lb));
      const Limbs expected = testing::ref_mul(to_limbs(a), to_limbs(b));
      const std::optional<BigInt> p = BigInt::mul(a, b);
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(to_limbs(*p), expected);
      // The generator makes the top limb non-zero, so neither operand is zero here and the sign
      // rule needs no exception for a zero product.
      EXPECT_EQ(p->negative(), a.negative() != b.negative());
      EXPECT_EQ(BigInt::mul(b, a), p);
      const std::optional<BigInt> square = BigInt::mul(a, a);
      EXPECT_EQ(to_limbs(*square), testing::ref_mul(to_limbs(a), to_limbs(a)));
    }
  }
}

// The reference divides magnitudes only, so this test compares limbs and leaves the signs to the
// recomposition test below. A zero quotient or remainder matches too, because both sides then have
// no limbs.
TEST(BigIntArith, QuotientsMatchBitSerialDivision) {
  testing::Operands gen(2);
  const std::pair<std::size_t, std::size_t> sizes[] = {
      {1, 1},   {2, 1},     {2, 2},   {3, 2},   {10, 3},     {50, 49},
      {64, 17}, {300, 150}, {700, 2}, {701, 3}, {1200, 600}, {3000, 1500},
  };
  for (const auto& [la, ld] : sizes) {
    // The bit-serial reference is slow: one round at the largest size.
    for (int round = 0; round < (la > 2000 ? 1 : 3); ++round) {
      const BigInt a = gen.value(la);
      const BigInt d = gen.value(ld);
      SCOPED_TRACE(std::to_string(la) + " / " + std::to_string(ld));
      const auto [q, r] = testing::ref_divmod(to_limbs(a), to_limbs(d));
      const auto qr = BigInt::div_rem(a, d);
      ASSERT_TRUE(qr.has_value());
      EXPECT_EQ(to_limbs(qr->first), q);
      EXPECT_EQ(to_limbs(qr->second), r);
    }
  }
}

// No reference runs here, only identities. q * d + r = a alone does not fix the pair; the size and
// sign checks on r do. For -7 / 2 the pair (-4, 1) satisfies the identity and has a remainder
// below 2, but that remainder lacks the dividend's sign, which leaves (-3, -1).
TEST(BigIntArith, QuotientAndRemainderRecomposeTheDividend) {
  testing::Operands gen(3);
  const std::pair<std::size_t, std::size_t> sizes[] = {
      {5, 5}, {100, 3}, {100, 99}, {2000, 1000}, {3000, 50}, {4000, 3990}, {2049, 52},
  };
  for (const auto& [la, ld] : sizes) {
    for (int round = 0; round < 4; ++round) {
      const BigInt a = gen.value(la);
      const BigInt d = gen.value(ld);
      SCOPED_TRACE(std::to_string(la) + " / " + std::to_string(ld));
      const auto qr = BigInt::div_rem(a, d);
      ASSERT_TRUE(qr.has_value());
      const auto& [q, r] = *qr;
      EXPECT_EQ(BigInt::add(*BigInt::mul(q, d), r), a);
      EXPECT_EQ(BigInt::cmp(r.negative() ? BigInt::neg(r) : r, d.negative() ? BigInt::neg(d) : d),
                std::strong_ordering::less);
      // Zero carries no sign, so it is exempt: -6 / 3 leaves remainder 0, which is not negative
      // although the dividend is.
      EXPECT_TRUE(r.is_zero() || r.negative() == a.negative());
      EXPECT_TRUE(q.is_zero() || q.negative() == (a.negative() != d.negative()));
      // An exact multiple divides back without remainder.
      const auto exact = BigInt::div_rem(*BigInt::mul(a, d), d);
      EXPECT_EQ(exact->first, a);
      EXPECT_TRUE(exact->second.is_zero());
    }
  }
}

TEST(BigIntArith, SumsAndDifferencesAgree) {
  testing::Operands gen(4);
  for (const std::size_t n : {1u, 2u, 7u, 64u, 1000u}) {
    for (int round = 0; round < 10; ++round) {
      const BigInt a = gen.value(n);
      // b gets between 1 and 2n limbs, so it can be shorter or longer than a. With random signs,
      // add and sub each meet both sums and differences of magnitudes.
      const BigInt b = gen.value(1 + gen.next() % (2 * n));
      const BigInt sum = *BigInt::add(a, b);
      EXPECT_EQ(BigInt::sub(sum, b), a);
      EXPECT_EQ(BigInt::sub(sum, a), b);
      EXPECT_EQ(BigInt::add(b, a), sum);
      EXPECT_EQ(BigInt::sub(a, b), BigInt::neg(*BigInt::sub(b, a)));
      EXPECT_EQ(BigInt::add(a, BigInt::neg(a)), BigInt());
    }
  }
}

TEST(BigIntArith, ShiftsAgreeWithPowersOfTwo) {
  testing::Operands gen(5);
  // Many counts sit on or beside a multiple of the 32-bit limb. 33000 exceeds the 22,400 bits of
  // 700 limbs, so that right shift drops every limb and leaves 0 or, for a negative value, -1.
  const std::uint64_t counts[] = {0, 1, 5, 31, 32, 33, 63, 64, 65, 100, 1000, 4095, 33000};
  for (const std::size_t n : {1u, 3u, 50u, 700u}) {
    for (const std::uint64_t s : counts) {
      const BigInt x = gen.value(n);
      const BigInt p = *BigInt::pow(i(2), BigInt::from_u64(s));
      SCOPED_TRACE("limbs " + std::to_string(n) + " shift " + std::to_string(s));
      EXPECT_EQ(BigInt::shift_left(x, static_cast<std::int64_t>(s)), BigInt::mul(x, p));
      // shift_right is floor division; div_rem truncates, so negative values with a
      // remainder step down by one.
      const auto [q, r] = *BigInt::div_rem(x, p);
      // For x = -5 and s = 1, div_rem gives q = -2 and r = -1, so the floor is -3.
      const BigInt floor = (x.negative() && !r.is_zero()) ? *BigInt::sub(q, i(1)) : q;
      EXPECT_EQ(BigInt::shift_right(x, s), floor);
      EXPECT_EQ(BigInt::shift_left(x, -static_cast<std::int64_t>(s)), floor);
      // The sign is removed first because flooring a negative value can change its magnitude: -5
      // >> 1 has magnitude 3, while 5 >> 1 is 2. A left shift drops no bits, so the check below
      // can keep the sign.
      EXPECT_EQ(to_limbs(BigInt::shift_right(x.negative() ? BigInt::neg(x) : x, s)),
                to_limbs(mag_shr_bits(x.mag(), s)));
      EXPECT_EQ(to_limbs(*BigInt::shift_left(x, static_cast<std::int64_t>(s))),
                to_limbs(mag_shl_bits(x.mag(), s)));
    }
  }
}

TEST(BigIntArith, BitwiseAgreesWithArithmeticIdentities) {
  testing::Operands gen(6);
  for (const std::size_t n : {1u, 2u, 9u, 300u}) {
    for (int round = 0; round < 10; ++round) {
      const BigInt a = gen.value(n);
      const BigInt b = gen.value(1 + gen.next() % (2 * n));
      // For 12 and 10 the three results are 8, 14 and 6, giving 6 + 2 * 8 = 22 and 6 + 8 = 14. The
      // identities hold for negative values as well, so they check sign handling without a second
      // bitwise implementation.
      const BigInt a_and_b = bitwise(a, b, BitOp::And);
      const BigInt a_or_b = bitwise(a, b, BitOp::Or);
      const BigInt a_xor_b = bitwise(a, b, BitOp::Xor);
      // a + b = (a ^ b) + 2 (a & b) and a | b = (a ^ b) + (a & b), in two's complement.
      EXPECT_EQ(BigInt::add(a, b), BigInt::add(a_xor_b, *BigInt::shift_left(a_and_b, 1)));
      EXPECT_EQ(a_or_b, BigInt::add(a_xor_b, a_and_b));
      // ~x = -x - 1.
      const BigInt not_a = *BigInt::sub(BigInt::neg(a), i(1));
      // -1 is all ones in two's complement, so xor with it flips every bit.
      EXPECT_EQ(bitwise(a, i(-1), BitOp::Xor), not_a);
      EXPECT_EQ(bitwise(a, not_a, BitOp::And), BigInt());
      EXPECT_EQ(bitwise(a, not_a, BitOp::Or), i(-1));
    }
  }
}

}  // namespace
}  // namespace fenk_js_engine::bigint
