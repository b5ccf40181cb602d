/*
 * Checks the conversions between doubles and JavaScript number text in both directions. Two tables
 * pin the notation that number_to_string chooses and the grammar that string_to_number accepts. A
 * seeded random test then joins the two: each finite double is written, read back and compared,
 * and its text is tried with one digit fewer to show that no shorter one would do.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "fenk_js_engine/value.h"

namespace fenk_js_engine::value {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The rows bracket the switch to exponent form: 1e20 and 1e-6 are written out in full, 1e21 and
// 1e-7 are not. Past the shortest digits the integer is filled with zeros, as in
// 123456789012345680.
TEST(NumberToString, Table) {
  struct Row {
    double x;
    const char* text;
  } rows[] = {
      {std::nan(""), "NaN"},
      {0.0, "0"},
      {-0.0, "0"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
      {1, "1"},
      {-1.5, "-1.5"},
      {123.456, "123.456"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1e18, "1000000000000000000"},
      {999999999999999999.0, "1000000000000000000"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1.2345e25, "-1.2345e+25"},
      {123456789012345678.0, "123456789012345680"},
      {0.5, "0.5"},
      {-0.000001234, "-0.000001234"},
      {9007199254740993.0, "9007199254740992"},
      {4294967295.0, "4294967295"},
  };
  for (const Row& r : rows) EXPECT_EQ(number_to_string(r.x), r.text) << r.text;
}

// U+00A0 and U+FEFF are trimmed as white space but U+0085 is not, and a radix prefix allows no
// sign on either side. Only the exact spelling Infinity counts, so inf and nan, which strtod would
// accept, give NaN.
TEST(StringToNumber, Table) {
  struct Row {
    const char* text;
    double value;  // NaN rows use std::nan
  } rows[] = {
      {"", 0},
      {"   ", 0},
      {" 42\n", 42},
      {"\u00A012\uFEFF", 12},
      {"\u008512", std::nan("")},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0x", std::nan("")},
      {"0x+1", std::nan("")},
      {"0x-1", std::nan("")},
      {"-0x10", std::nan("")},
      {"0b102", std::nan("")},
      {"0b101", 5},
      {"0o17", 15},
      {"0O17", 15},
      {"0xffffffffffffffffffffffffffffffff", 340282366920938463463374607431768211455.0},
      {"0xfffffffffffffffffffffffffffffffff", std::nan("")},
      {"+Infinity", kInf},
      {"Infinity", kInf},
      {"-Infinity", -kInf},
      {"infinity", std::nan("")},
      {"inf", std::nan("")},
      {"-inf", std::nan("")},
      {"INFINITY", std::nan("")},
      {"NaN", std::nan("")},
      {"nan", std::nan("")},
      {"1e1000", kInf},
      {"-1e1000", -kInf},
      {"1e-1000", 0},
      {"1_000", std::nan("")},
      {".5", 0.5},
      {"5.", 5},
      {".", std::nan("")},
      {"1e", std::nan("")},
      {"1e+", std::nan("")},
      {"+1.5e2", 150},
      {"-12.5", -12.5},
      {"00012", 12},
      {"1 2", std::nan("")},
      {"0.1", 0.1},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"\u2028\u3000 7 \u205F", 7},
  };
  for (const Row& r : rows) {
    double got = string_to_number(r.text);
    // NaN is not equal to itself, so these rows need their own test.
    if (std::isnan(r.value)) {
      EXPECT_TRUE(std::isnan(got)) << r.text;
    } else {
      EXPECT_EQ(got, r.value) << r.text;
    }
  }
  // Zero and minus zero compare equal, so only the sign bit can tell them apart.
  EXPECT_TRUE(std::signbit(string_to_number("-0")));
  EXPECT_TRUE(std::signbit(string_to_number("-1e-1000")));
  EXPECT_FALSE(std::signbit(string_to_number("0")));
}

// number_to_string gives the shortest text that reads back to the same double.
TEST(NumberText, SeededRoundTrip) {
  std::mt19937_64 rng(20260101);
  std::uniform_int_distribution<int> pick(0, 3);
  for (int i = 0; i < 100000; ++i) {
    double x;
    switch (pick(rng)) {
      case 0: {
        // Raw bits reach the whole exponent range, subnormals included; NaN and the infinities are
        // skipped.
        uint64_t bits = rng();
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
        break;
      }
      case 1:
        // The shift leaves 53 bits, which a double holds exactly, before scaling by a power of
        // two.
        x = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80));
        break;
      case 2:
        x = static_cast<double>(static_cast<int64_t>(rng()) >> (rng() % 60));
        break;
      default:
        // Short decimals, whose text should stay short.
        x = static_cast<double>(rng() % 1000000) / std::pow(10.0, static_cast<int>(rng() % 12));
        break;
    }
    std::string text = number_to_string(x);
    double back = string_to_number(text);
    ASSERT_EQ(back, x) << text;
    // Zero has no significant digits to remove.
    if (x == 0) continue;
    // Shortest: removing the last significant digit never reads back to x.
    std::string digits;
    for (char c : text) {
      // The digits of the exponent are not part of the significand.
      if (c == 'e') break;
      if (c >= '0' && c <= '9') digits += c;
    }
    while (!digits.empty() && digits.front() == '0') digits.erase(digits.begin());
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.size() <= 1) continue;
    char sci[64];
    // This format prints one digit before the point, so a precision of size - 2 gives one digit
    // fewer in all: 123.456 has six digits and is printed as 1.2346e+02.
    std::snprintf(sci, sizeof sci, "%.*e", static_cast<int>(digits.size()) - 2, x);
    ASSERT_NE(std::strtod(sci, nullptr), x) << text << " could be " << sci;
  }
}

}  // namespace
}  // namespace fenk_js_engine::value
