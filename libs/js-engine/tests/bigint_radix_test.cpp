// Text in a radix both ways: the StringToBigInt rows, the reference algorithms, and round
// trips in every radix across the sizes where the algorithms change.

#include <gtest/gtest.h>

#include <string>

#include "bigint/bigint.h"
#include "bigint_reference.h"

namespace fenk_js_engine::bigint {
namespace {

using testing::dec;
using testing::i;
using testing::Limbs;
using testing::make;
using testing::text;
using testing::to_limbs_of;

// Empty or blank text reads as zero, but a bare sign or a bare prefix is refused, and so is a sign
// in front of a prefix.
TEST(BigIntParse, StringToBigIntRows) {
  struct Case {
    // A std::string, so that a row can hold an embedded NUL. Some literals are split after a hex
    // escape because C++ would otherwise read the digits that follow, such as the 12 after the
    // byte BF, as part of the escape.
    std::string text;
    std::optional<Int128> expected;
  } cases[] = {
      {"", 0},
      {" \t\n\v\f\r ", 0},
      {"\xEF\xBB\xBF"
       "12\xE2\x80\xA8",
       12},  // U+FEFF before, U+2028 after
      {"\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80"
       "7"
       "\xE2\x80\xA9",
       7},
      {"\xEF\xBB\xBF"
       "12\xC2\x85",
       std::nullopt},  // U+0085 is not white space
      {"\xC2\x85"
       "12",
       std::nullopt},
      {"12\xC2\x85", std::nullopt},
      {"-0", 0},
      {"+0", 0},
      {"0X1f", 31},
      {"0x1F", 31},
      {"0o17", 15},
      {"0O17", 15},
      {"0b101", 5},
      {"0B101", 5},
      {"007", 7},
      {"0", 0},
      {"-123", -123},
      {"+123", 123},
      {"  -42  ", -42},
      {"0x", std::nullopt},
      {"0o", std::nullopt},
      {"0b", std::nullopt},
      {"0b2", std::nullopt},
      {"0o8", std::nullopt},
      {"0xg", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"1_000", std::nullopt},
      {"-0x10", std::nullopt},
      {"+0x10", std::nullopt},
      {"1 2", std::nullopt},
      {"12n", std::nullopt},
      {"1e3", std::nullopt},
      {"1.5", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"Infinity", std::nullopt},
      {"a", std::nullopt},
      {"\xEF\xBC\x91", std::nullopt},   // a full-width digit
      {"1\xE2\x80\x8B", std::nullopt},  // U+200B is not white space
      // Broken or overlong UTF-8 is not white space.
      {std::string("\xE2\x80\x41") + "1", std::nullopt},
      {std::string("\xC0\xA0") + "1", std::nullopt},
      {std::string("1\xC0\xA0"), std::nullopt},
      {std::string("1\x80"), std::nullopt},
      {std::string("\xA0") + "1", std::nullopt},
      {std::string("\xED\xA0\x80") + "1", std::nullopt},
      {std::string("1\0", 2), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    const std::optional<BigInt> parsed = BigInt::parse(c.text);
    // This asks whether a value is expected, not whether it is non-zero: rows expecting 0 take the
    // other branch and must parse.
    if (!c.expected) {
      EXPECT_FALSE(parsed.has_value());
    } else {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(*parsed, i(*c.expected));
    }
  }
}

// parse_digits takes the sign as an argument and, unlike parse, refuses empty text. The
// punctuation rows are the ASCII characters directly beside the ranges 0-9, A-Z and a-z, where a
// range check that is off by one would accept them.
TEST(BigIntParse, ParseDigitsAcceptsOnlyDigitsBelowTheRadix) {
  struct Case {
    const char* digits;
    unsigned radix;
    bool negative;
    std::optional<Int128> expected;
  } cases[] = {
      {"ff", 16, false, 255},         {"FF", 16, true, -255},
      {"zz", 36, false, 1295},        {"ZZ", 36, false, 1295},
      {"9", 9, false, std::nullopt},  {"a", 10, false, std::nullopt},
      {"g", 16, false, std::nullopt}, {"10", 2, false, 2},
      {"2", 2, false, std::nullopt},  {"0", 2, true, 0},
      {"", 10, false, std::nullopt},  {"1", 1, false, std::nullopt},
      {"1", 37, false, std::nullopt}, {"@", 36, false, std::nullopt},
      {"[", 36, false, std::nullopt}, {"`", 36, false, std::nullopt},
      {"{", 36, false, std::nullopt}, {":", 36, false, std::nullopt},
      {"/", 10, false, std::nullopt}, {"\xC3\xA1", 36, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.digits) + " radix " + std::to_string(c.radix));
    const std::optional<BigInt> parsed = BigInt::parse_digits(c.digits, c.radix, c.negative);
    if (!c.expected) {
      EXPECT_FALSE(parsed.has_value());
    } else {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(*parsed, i(*c.expected));
    }
  }
}

TEST(BigIntParse, RefusesExactlyWhenTheValuePassesTheCeiling) {
  // 2^2097152 - 1 is the largest value of 65,536 limbs.
  const BigInt max = make(false, Limbs(65536, 0xFFFFFFFFu));
  // The maximum is 65,536 limbs of 8 hex digits each, so this text is 524,288 times f.
  const std::string max_hex = text(max, 16);
  EXPECT_EQ(BigInt::parse("0x" + max_hex), max);
  // Leading zeros add length but no value, so they must not count toward the ceiling.
  EXPECT_EQ(BigInt::parse("0x000" + max_hex), max);
  EXPECT_FALSE(BigInt::parse("0x1" + max_hex).has_value());
  // A one and 2,097,152 zeros is 2^2097152, the first value that is refused; the same number of
  // ones is the maximum itself.
  EXPECT_FALSE(BigInt::parse("0b1" + std::string(2097152, '0')).has_value());
  EXPECT_TRUE(BigInt::parse("0b" + std::string(2097152, '1')).has_value());

  const std::string max_dec = text(max);
  // 2097152 * log10(2) is about 631305.66, hence 631,306 digits. A text of that length can lie on
  // either side of the ceiling, so the digit count alone cannot decide.
  ASSERT_EQ(max_dec.size(), 631306u);
  EXPECT_EQ(BigInt::parse(max_dec), max);
  EXPECT_EQ(BigInt::parse("-" + max_dec), BigInt::neg(max));
  std::string below = max_dec;
  // The last digit is 5, so changing that one character by one needs no borrow here and no carry
  // below.
  below.back() -= 1;
  EXPECT_EQ(BigInt::parse(below), *BigInt::sub(max, i(1)));
  // max + 1 = 2^2097152, refused; so is any longer text, however many leading zeros.
  std::string over = max_dec;
  over.back() += 1;  // ...75 -> ...76
  EXPECT_FALSE(BigInt::parse(over).has_value());
  EXPECT_FALSE(BigInt::parse(max_dec + "0").has_value());
  EXPECT_EQ(BigInt::parse(std::string(1000000, '0') + "17"), i(17));
  EXPECT_FALSE(BigInt::parse(std::string(3000000, '9')).has_value());
  // A refused size and a bad digit are both absent.
  EXPECT_FALSE(BigInt::parse(std::string(3000000, '9') + "x").has_value());
}

TEST(BigIntText, Rows) {
  EXPECT_EQ(text(i(-255), 16), "-ff");
  EXPECT_EQ(text(i(255), 2), "11111111");
  EXPECT_EQ(text(i(-35), 36), "-z");
  // Zero has no limbs to convert, yet must still give one digit.
  for (unsigned radix = 2; radix <= 36; ++radix) EXPECT_EQ(text(BigInt(), radix), "0");
  EXPECT_EQ(text(make(false, {0, 1})), "4294967296");
  // 2^64 is 16 * 32^12, so the text is g, the digit for 16, and twelve zeros. Five-bit digits do
  // not line up with 32-bit limbs, so some digits span two limbs.
  EXPECT_EQ(text(make(true, {0, 0, 1}), 32), "-g000000000000");
  EXPECT_EQ(text(dec("1000000000000000000000000000000000000000")),
            "1000000000000000000000000000000000000000");
}

TEST(BigIntText, MatchesDigitByDigitReference) {
  testing::Operands gen(7);
  const std::size_t sizes[] = {1, 2, 3, 39, 40, 41, 80, 81, 200, 333};
  for (const std::size_t n : sizes) {
    // Above 100 limbs the radix steps by 7 (2, 9, 16, 23, 30), which limits the runs of the
    // reference, whose time grows with the square of the length.
    for (unsigned radix = 2; radix <= 36; radix += (n > 100 ? 7 : 1)) {
      const Limbs m = gen.mag(n);
      SCOPED_TRACE("limbs " + std::to_string(n) + " radix " + std::to_string(radix));
      const std::string expected = testing::ref_to_string(m, radix);
      EXPECT_EQ(text(make(false, m), radix), expected);
      EXPECT_EQ(text(make(true, m), radix), "-" + expected);
      // to_limbs_of turns a refusal into {0}, which cannot equal m because the top limb of m is
      // non-zero.
      EXPECT_EQ(to_limbs_of(BigInt::parse_digits(expected, radix, false)), m);
    }
  }
}

TEST(BigIntText, DecimalOfLargeValuesMatchesReference) {
  testing::Operands gen(11);
  for (const std::size_t n : {700u, 1500u, 3000u}) {
    const Limbs m = gen.mag(n);
    const std::string expected = testing::ref_to_string(m, 10);
    EXPECT_EQ(text(make(false, m)), expected) << n;
    // This checks the two references against each other, so an error in one of them shows here and
    // is not mistaken for a wrong BigInt result.
    EXPECT_EQ(testing::ref_parse(expected, 10), m);
    EXPECT_EQ(BigInt::parse(expected), make(false, m)) << n;
  }
  // Powers of the chunk power: every chunk but the first is zeros.
  const BigInt ten = i(10);
  // The exponents are multiples of 9, the decimal digits that fit in a limb, or one more than such
  // a multiple. A chunk of zeros inside the text must keep its full width or the text comes out
  // short; subtracting 1 turns the text into e nines.
  for (const int e : {9, 18, 360, 361, 2880, 5760, 5761}) {
    const BigInt p = *BigInt::pow(ten, i(e));
    EXPECT_EQ(text(p), "1" + std::string(e, '0'));
    EXPECT_EQ(text(*BigInt::sub(p, i(1))), std::string(e, '9'));
    EXPECT_EQ(BigInt::parse("1" + std::string(e, '0')), p);
  }
}

TEST(BigIntText, RoundTripsInEveryRadix) {
  testing::Operands gen(3);
  const std::size_t sizes[] = {1, 5, 41, 90, 170, 700, 2500};
  for (const std::size_t n : sizes) {
    for (unsigned radix = 2; radix <= 36; ++radix) {
      const BigInt a = gen.value(n);
      const std::string digits = text(BigInt::neg(a), radix);
      std::string body = text(a, radix);
      const bool negative = body[0] == '-';
      if (negative) body.erase(0, 1);
      EXPECT_EQ(BigInt::parse_digits(body, radix, negative), a)
          << "limbs " << n << " radix " << radix;
      // a is never zero here, so negating it must change the text.
      EXPECT_NE(digits, text(a, radix));
    }
  }
}

// Random digits may start with zeros. ref_parse adds no limb for them, so parse_digits has to give
// the same trimmed limbs, and a lone 0 must come back as a present value without limbs, not as a
// refusal.
TEST(BigIntText, ParseMatchesPerDigitReference) {
  testing::Operands gen(5);
  for (const unsigned radix : {2u, 8u, 10u, 16u}) {
    for (const std::size_t nd : {1u, 9u, 10u, 359u, 360u, 361u, 721u, 5000u, 24000u}) {
      std::string digits;
      for (std::size_t k = 0; k < nd; ++k) digits.push_back("0123456789abcdef"[gen.next() % radix]);
      SCOPED_TRACE("radix " + std::to_string(radix) + " digits " + std::to_string(nd));
      EXPECT_EQ(to_limbs_of(BigInt::parse_digits(digits, radix, false)),
                testing::ref_parse(digits, radix));
    }
  }
}

}  // namespace
}  // namespace fenk_js_engine::bigint
