// Number, Math, Boolean and the BigInt builtins called as natives: values, texts and
// error messages, with the rulings on rounding ties, BigInt conversion and Math's
// argument conversion.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "bigint/bigint.h"
#include "builtins/number/number_format.h"
#include "builtins_support.h"

namespace fenk_js_engine::testing {
namespace {

// A NaN placed in an argument list is passed on as a real NaN; it does not mean that the argument
// is missing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One native call and its outcome. The expected text shows the kind of result as well: strings
// come back in quotes, Numbers bare, and a thrown error as its name and message. That is how the
// valueOf row can show -0 while toString gives "0" for the same receiver.
struct MethodRow {
  double x;
  const char* method;
  // An empty list calls the method with no argument at all, so toFixed falls back to 0 digits and
  // toPrecision to plain conversion. A NaN inside the list is converted like any Number: as a
  // radix it is a RangeError.
  std::vector<double> args;  // NaN stands for an absent argument only when args is empty
  const char* expected;
};

TEST(NumberFormat, PrototypeMethods) {
  // Two orders are fixed here. toFixed checks its digits before it looks at the receiver, so NaN
  // with 101 throws; toExponential and toPrecision answer NaN or an infinity first, so NaN with
  // 200 or 0 does not. The sign comes from a comparison with zero, not from the sign bit: -0.0001
  // gives "-0.00" but -0 gives "0.00".
  const MethodRow rows[] = {
      // toString with a radix: integer digits in double arithmetic, shortest fractions.
      {255, "toString", {16}, "\"ff\""},
      {-255, "toString", {2}, "\"-11111111\""},
      {0.5, "toString", {2}, "\"0.1\""},
      {-0.0, "toString", {2}, "\"0\""},
      {kNaN, "toString", {2}, "\"NaN\""},
      {-kInf, "toString", {16}, "\"-Infinity\""},
      {255, "toString", {36.9}, "\"73\""},
      {255, "toString", {10}, "\"255\""},
      {1, "toString", {1.9}, "RangeError: toString() radix must be an integer between 2 and 36"},
      {1, "toString", {37}, "RangeError: toString() radix must be an integer between 2 and 36"},
      {1, "toString", {kNaN}, "RangeError: toString() radix must be an integer between 2 and 36"},
      // toFixed: exact expansion, an exact tie to the larger magnitude.
      {1.005, "toFixed", {2}, "\"1.00\""},
      {2.5, "toFixed", {0}, "\"3\""},
      {0.5, "toFixed", {0}, "\"1\""},
      {1.5, "toFixed", {0}, "\"2\""},
      {-1.5, "toFixed", {0}, "\"-2\""},
      {-2.5, "toFixed", {0}, "\"-3\""},
      {-0.0, "toFixed", {2}, "\"0.00\""},
      {-0.0001, "toFixed", {2}, "\"-0.00\""},
      {1e21, "toFixed", {2}, "\"1e+21\""},
      {123.456, "toFixed", {}, "\"123\""},
      {0.000001, "toFixed", {7}, "\"0.0000010\""},
      {1.45, "toFixed", {1}, "\"1.4\""},
      {1000000000000000128.0, "toFixed", {0}, "\"1000000000000000128\""},
      {0.1, "toFixed", {20}, "\"0.10000000000000000555\""},
      {kNaN, "toFixed", {2}, "\"NaN\""},
      {kNaN, "toFixed", {101}, "RangeError: toFixed() digits argument must be between 0 and 100"},
      {1, "toFixed", {-1}, "RangeError: toFixed() digits argument must be between 0 and 100"},
      {1, "toFixed", {kInf}, "RangeError: toFixed() digits argument must be between 0 and 100"},
      // toExponential.
      {123456, "toExponential", {}, "\"1.23456e+5\""},
      {0, "toExponential", {}, "\"0e+0\""},
      {-0.0, "toExponential", {}, "\"0e+0\""},
      {0, "toExponential", {2}, "\"0.00e+0\""},
      {1.25, "toExponential", {1}, "\"1.3e+0\""},
      {25, "toExponential", {0}, "\"3e+1\""},
      {1.35, "toExponential", {1}, "\"1.4e+0\""},
      {0.00015, "toExponential", {1}, "\"1.5e-4\""},
      {-123.456, "toExponential", {2}, "\"-1.23e+2\""},
      {9.99, "toExponential", {1}, "\"1.0e+1\""},
      {5e-324, "toExponential", {}, "\"5e-324\""},
      {1e21, "toExponential", {}, "\"1e+21\""},
      {kNaN, "toExponential", {200}, "\"NaN\""},
      {-kInf, "toExponential", {200}, "\"-Infinity\""},
      {5, "toExponential", {101}, "RangeError: toExponential() argument must be between 0 and 100"},
      // toPrecision.
      {123.456, "toPrecision", {4}, "\"123.5\""},
      {0.000123, "toPrecision", {2}, "\"0.00012\""},
      {0.0000001234, "toPrecision", {2}, "\"1.2e-7\""},
      {123456, "toPrecision", {2}, "\"1.2e+5\""},
      {9.99, "toPrecision", {2}, "\"10\""},
      {99.99, "toPrecision", {2}, "\"1.0e+2\""},
      {0, "toPrecision", {3}, "\"0.00\""},
      {-0.0, "toPrecision", {3}, "\"0.00\""},
      {1e21, "toPrecision", {3}, "\"1.00e+21\""},
      {2.5, "toPrecision", {1}, "\"3\""},
      {-2.5, "toPrecision", {1}, "\"-3\""},
      {123, "toPrecision", {3}, "\"123\""},
      {5, "toPrecision", {}, "\"5\""},
      {kNaN, "toPrecision", {0}, "\"NaN\""},
      {5, "toPrecision", {0}, "RangeError: toPrecision() argument must be between 1 and 100"},
      // valueOf and toLocaleString.
      {-0.0, "valueOf", {}, "-0"},
      {1.5, "toLocaleString", {}, "\"1.5\""},
  };
  for (const MethodRow& row : rows) {
    // A new engine for each row keeps one call, above all a throwing one, from affecting the next.
    Natives t;
    std::vector<JsValue> args;
    for (double a : row.args) args.push_back(JsValue::number(a));
    std::string path = std::string("Number.prototype.") + row.method;
    // The second argument of this form of call is the receiver; the shorter form used for statics
    // has only a path and arguments.
    EXPECT_EQ(Natives::text(t.call(path, JsValue::number(row.x), args)), row.expected)
        << row.x << "." << row.method;
  }
}

// Calls the formatter directly, without an engine, to pin long fractions digit by digit. Digits
// must stop as soon as the text identifies the double, since 0.1 in binary has no short form.
TEST(NumberFormat, RadixFractionsAreTheShortestThatReadBack) {
  EXPECT_EQ(interpreter::number_to_radix_string(2, 0.1),
            "0.0001100110011001100110011001100110011001100110011001101");
  // A power of two has a single set bit, so 2 to the -60 is 59 zeros followed by a 1.
  EXPECT_EQ(interpreter::number_to_radix_string(2, std::ldexp(1.0, -60)),
            "0." + std::string(59, '0') + "1");
  // The smallest subnormal: 1074 places, the last one set.
  std::string tiny = interpreter::number_to_radix_string(2, std::ldexp(1.0, -1074));
  // The 2 counts the leading "0." before the 1074 places.
  EXPECT_EQ(tiny.size(), 2u + 1074u);
  EXPECT_EQ(tiny.back(), '1');
  // The step figure may exceed the length of the text but must not fall below the 1074 digits
  // produced, or long conversions would be counted too cheaply.
  EXPECT_GE(interpreter::radix_string_steps(2, std::ldexp(1.0, -1074)), 1074u);
  // 4096 is 1000 in hexadecimal and one half is 8/16, hence the single fraction digit 8.
  EXPECT_EQ(interpreter::number_to_radix_string(16, 4096.5), "1000.8");
  // 35 is the highest digit in radix 36, and the sign is written apart from the digits.
  EXPECT_EQ(interpreter::number_to_radix_string(36, -35), "-z");
}

TEST(NumberFormat, ExactDigitsAgreeWithShortestForm) {
  // toPrecision(17) must read back as the same double; toFixed of an integer is exact.
  uint64_t state = 88172645463325252ULL;
  for (int i = 0; i < 2000; ++i) {
    // A xorshift generator: the state must start non-zero, because zero would map to itself for
    // ever. With its fixed seed each run tests the same 2000 doubles.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double x;
    // The mask clears the sign bit and the lowest exponent bit. The exponent field can then never
    // be all ones, so neither NaN nor an infinity comes up, and each value is non-negative.
    uint64_t bits = state & 0x7FEFFFFFFFFFFFFFULL;
    std::memcpy(&x, &bits, sizeof x);
    // 17 significant digits are enough to identify any double, so equality after strtod must be
    // exact and needs no tolerance.
    std::string p = interpreter::format_precision(x, 17);
    EXPECT_EQ(std::strtod(p.c_str(), nullptr), x) << p;
  }
  // The literal is 2^53 + 1, which no double can hold; it has already become 2^53 before the call,
  // and the exact text shows that stored value.
  EXPECT_EQ(interpreter::format_fixed(9007199254740993.0, 0), "9007199254740992");
  EXPECT_EQ(interpreter::format_fixed(0.5, 3), "0.500");
}

TEST(NumberFormat, ReceiverRuleNamesTheMethod) {
  Natives t;
  for (const char* m :
       {"toFixed", "toString", "valueOf", "toPrecision", "toExponential", "toLocaleString"}) {
    // The string "1" would convert to a Number, yet it is refused: the receiver must be a Number
    // or a Number wrapper, and each message names the method that was called.
    EXPECT_EQ(Natives::text(t.call(std::string("Number.prototype.") + m, t.s("1"), {})),
              std::string("TypeError: Number.prototype.") + m + " called on a non-number value");
  }
  // Number.prototype is a wrapper of +0; a wrapper object is accepted.
  JsValue proto = JsValue::object(*t.in.intrinsics.get(interpreter::Intrinsic::NumberPrototype));
  EXPECT_EQ(Natives::text(t.call("Number.prototype.valueOf", proto, {})), "0");
  // The receiver is checked before the argument is converted.
  EXPECT_EQ(Natives::text(t.call("Number.prototype.toFixed", t.s("1"), {JsValue::symbol(0)})),
            "TypeError: Number.prototype.toFixed called on a non-number value");
}

TEST(NumberStatics, PredicatesAndConversion) {
  Natives t;
  // Passes exactly one argument. Calls that need a missing argument are written out below, because
  // Number() gives 0 while Number(undefined) gives NaN.
  auto one = [&](const char* path, JsValue v) { return Natives::text(t.call(path, {v})); };
  EXPECT_EQ(one("Number.isInteger", Natives::n(5)), "true");
  EXPECT_EQ(one("Number.isInteger", Natives::n(5.5)), "false");
  EXPECT_EQ(one("Number.isInteger", Natives::n(kInf)), "false");
  // The predicates do not convert: a string is false here even when its text is an integer, and
  // "NaN" is likewise not NaN.
  EXPECT_EQ(one("Number.isInteger", t.s("5")), "false");
  EXPECT_EQ(one("Number.isSafeInteger", Natives::n(9007199254740991.0)), "true");
  EXPECT_EQ(one("Number.isSafeInteger", Natives::n(-0.0)), "true");
  // 2^53 is an integer but not a safe one, as 2^53 + 1 rounds to the same double; the limit is
  // 2^53 - 1.
  EXPECT_EQ(one("Number.isSafeInteger", Natives::n(9007199254740992.0)), "false");
  EXPECT_EQ(one("Number.isNaN", t.s("NaN")), "false");
  EXPECT_EQ(one("Number.isNaN", Natives::n(kNaN)), "true");
  EXPECT_EQ(one("Number.isFinite", Natives::n(-kInf)), "false");
  EXPECT_EQ(Natives::text(t.call("Number.isFinite", {})), "false");
  EXPECT_EQ(Natives::text(t.call("Number", {})), "0");
  EXPECT_EQ(one("Number", JsValue()), "NaN");
  EXPECT_EQ(one("Number", t.s("0x10")), "16");
  EXPECT_EQ(one("Number", JsValue::symbol(0)),
            "TypeError: Cannot convert a Symbol value to a number");
}

TEST(Rulings, NumberOfABigIntIsCorrectlyRounded) {
  Natives t;
  // The parse result is dereferenced without a check, so the text must be a valid integer.
  auto big = [&](const char* text) {
    return JsValue::bigint(*bigint::BigInt::parse(text, &t.in.meter));
  };
  EXPECT_EQ(Natives::text(t.call("Number", {big("10")})), "10");
  // 2^53 + 1 lies halfway between two doubles, and the tie goes to the one with the even
  // significand, here the lower.
  EXPECT_EQ(Natives::text(t.call("Number", {big("9007199254740993")})), "9007199254740992");
  // The magnitude 2^53 + 3 is halfway between ...994 and ...996, and the even significand is now
  // the upper one. Together with the row before, this rules out plain truncation.
  EXPECT_EQ(Natives::text(t.call("Number", {big("-9007199254740995")})), "-9007199254740996");
  // Any other ToNumber of a BigInt still throws.
  EXPECT_EQ(Natives::text(t.call("Math.abs", {big("10")})),
            "TypeError: Cannot convert a BigInt value to a number");
}

// Many rows sit where a simple formula fails. round sends ties towards +Infinity, so -2.5 gives
// -2; adding 0.5 and flooring would turn 0.49999999999999994 into 1 and 2^52 + 1 into 2^52 + 2.
// pow(1, Infinity) is NaN here although C's pow returns 1.
TEST(Math, FunctionRows) {
  struct Row {
    const char* fn;
    // An empty list shows the result for no arguments: NaN for abs, -Infinity for max, Infinity
    // for min and 0 for hypot.
    std::vector<double> args;
    const char* expected;
  };
  // The f16round rows probe ties to even. 65520 is halfway between 65504, the largest finite half,
  // and 65536, so it overflows; 1 + 2^-11 falls back to 1, while 1 + 3 * 2^-11 goes up to 1 +
  // 2^-9. For clz32 the argument wraps to 32 bits first: 2^32 becomes 0 and gives 32, and -1
  // becomes all ones and gives 0.
  const Row rows[] = {
      {"abs", {-0.0}, "0"},
      {"abs", {-5}, "5"},
      {"abs", {}, "NaN"},
      {"round", {2.5}, "3"},
      {"round", {-2.5}, "-2"},
      {"round", {-0.4}, "-0"},
      {"round", {-0.5}, "-0"},
      {"round", {-0.0}, "-0"},
      {"round", {0.49999999999999994}, "0"},
      {"round", {4503599627370497.0}, "4503599627370497"},
      {"round", {-4503599627370497.0}, "-4503599627370497"},
      {"round", {1.5}, "2"},
      {"round", {-1.5}, "-1"},
      {"sign", {-0.0}, "-0"},
      {"sign", {-3}, "-1"},
      {"sign", {kNaN}, "NaN"},
      {"max", {}, "-Infinity"},
      {"min", {}, "Infinity"},
      {"max", {-0.0, 0}, "0"},
      {"max", {0, -0.0}, "0"},
      {"min", {0, -0.0}, "-0"},
      {"min", {-0.0, 0}, "-0"},
      {"max", {1, kNaN, 3}, "NaN"},
      {"hypot", {}, "0"},
      {"hypot", {3, 4}, "5"},
      {"hypot", {kNaN, kInf}, "Infinity"},
      {"hypot", {kInf, kNaN}, "Infinity"},
      {"hypot", {kNaN, 1}, "NaN"},
      {"hypot", {-3}, "3"},
      {"pow", {1, kInf}, "NaN"},
      {"pow", {-1, -kInf}, "NaN"},
      {"pow", {kNaN, 0}, "1"},
      {"pow", {1, kNaN}, "NaN"},
      {"pow", {2}, "NaN"},
      {"pow", {2, 10}, "1024"},
      {"clz32", {1}, "31"},
      {"clz32", {0}, "32"},
      {"clz32", {-0.0}, "32"},
      {"clz32", {-1}, "0"},
      {"clz32", {4294967296.0}, "32"},
      {"clz32", {0.5}, "32"},
      {"clz32", {kNaN}, "32"},
      {"fround", {5.5}, "5.5"},
      {"fround", {5.05}, "5.050000190734863"},
      {"f16round", {65520}, "Infinity"},
      {"f16round", {65519.99}, "65504"},
      {"f16round", {5.0005}, "5"},
      {"f16round", {-0.0}, "-0"},
      {"f16round", {5.960464477539063e-8}, "5.960464477539063e-8"},
      {"f16round", {2.9802322387695312e-8}, "0"},
      {"f16round", {1.00048828125}, "1"},
      {"f16round", {1.00146484375}, "1.001953125"},
      {"sqrt", {-0.0}, "-0"},
      {"sqrt", {2}, "1.4142135623730951"},
      {"atan2", {1, 1}, "0.7853981633974483"},
      {"trunc", {-0.5}, "-0"},
      {"floor", {-0.5}, "-1"},
      {"ceil", {-0.5}, "-0"},
      {"cbrt", {27}, "3"},
      {"expm1", {-0.0}, "-0"},
      {"log1p", {-1}, "-Infinity"},
  };
  for (const Row& row : rows) {
    Natives t;
    std::vector<JsValue> args;
    for (double a : row.args) args.push_back(JsValue::number(a));
    EXPECT_EQ(Natives::text(t.call(std::string("Math.") + row.fn, args)), row.expected) << row.fn;
  }
}

TEST(Rulings, MathConvertsEveryArgumentWithToNumber) {
  Natives t;
  EXPECT_EQ(Natives::text(t.call("Math.abs", {JsValue::null()})), "0");
  EXPECT_EQ(Natives::text(t.call("Math.abs", {t.s("-5")})), "5");
  EXPECT_EQ(Natives::text(t.call("Math.floor", {JsValue::boolean(true)})), "1");
  EXPECT_EQ(Natives::text(t.call("Math.max", {t.s("3"), Natives::n(2)})), "3");
  EXPECT_EQ(Natives::text(t.call("Math.sqrt", {JsValue::symbol(0)})),
            "TypeError: Cannot convert a Symbol value to a number");
  // max and min convert every argument, also after a NaN.
  EXPECT_EQ(Natives::text(t.call("Math.max", {Natives::n(kNaN), JsValue::symbol(0)})),
            "TypeError: Cannot convert a Symbol value to a number");
  // hypot scales: 1e200 squared would overflow.
  auto h = t.call("Math.hypot", {Natives::n(1e200), Natives::n(1e200)});
  // The call may return an error instead of a value, so the test stops here rather than read a
  // Number that is not there.
  ASSERT_TRUE(h && h->is_number());
  // Dividing by the expected length makes the tolerance relative; an absolute one would mean
  // nothing at a magnitude of 1e200.
  EXPECT_NEAR(h->as_number() / 1.4142135623730951e200, 1.0, 1e-15);
  // The opposite end: 3e-200 squared underflows to zero, so without scaling the 3-4-5 triangle
  // would give 0.
  auto tiny = t.call("Math.hypot", {Natives::n(3e-200), Natives::n(4e-200)});
  ASSERT_TRUE(tiny && tiny->is_number());
  EXPECT_NEAR(tiny->as_number() / 5e-200, 1.0, 1e-15);
}

TEST(Boolean, ConversionAndMethods) {
  Natives t;
  EXPECT_EQ(Natives::text(t.call("Boolean", {})), "false");
  // The falsy values, among them both zeros, the empty string, undefined and the BigInt zero.
  for (JsValue v : {Natives::n(0), Natives::n(-0.0), Natives::n(kNaN), t.s(""), JsValue::null(),
                    JsValue(), JsValue::bigint(bigint::BigInt())}) {
    EXPECT_EQ(Natives::text(t.call("Boolean", {v})), "false") << v.debug_text();
  }
  // Strings are judged by length and not by content, so "false" and "0" are true.
  for (JsValue v : {t.s("false"), t.s("0"), JsValue::symbol(0), JsValue::object(0)}) {
    EXPECT_EQ(Natives::text(t.call("Boolean", {v})), "true") << v.debug_text();
  }
  // A wrapper is an object and therefore true, even around false; the prototype methods, in
  // contrast, look inside it and answer false.
  JsValue wrapper = t.in.make_primitive_wrapper(JsValue::boolean(false), std::nullopt);
  EXPECT_EQ(Natives::text(t.call("Boolean", {wrapper})), "true");
  EXPECT_EQ(Natives::text(t.call("Boolean.prototype.toString", wrapper, {})), "\"false\"");
  EXPECT_EQ(Natives::text(t.call("Boolean.prototype.toString", JsValue::boolean(true), {})),
            "\"true\"");
  EXPECT_EQ(Natives::text(t.call("Boolean.prototype.valueOf", wrapper, {})), "false");
  // 1 is truthy but is not converted. The message is the same for both methods and, unlike the
  // Number one, does not name the method.
  EXPECT_EQ(Natives::text(t.call("Boolean.prototype.toString", Natives::n(1), {})),
            "TypeError: Boolean.prototype method called on a non-Boolean");
  EXPECT_EQ(Natives::text(t.call("Boolean.prototype.valueOf", t.s("true"), {})),
            "TypeError: Boolean.prototype method called on a non-Boolean");
}

TEST(BigIntBuiltins, ConversionRows) {
  Natives t;
  auto one = [&](JsValue v) { return Natives::text(t.call("BigInt", {v})); };
  EXPECT_EQ(one(JsValue::boolean(true)), "1n");
  EXPECT_EQ(one(t.s("")), "0n");
  EXPECT_EQ(one(t.s("  0x1F\n")), "31n");
  EXPECT_EQ(one(Natives::n(-0.0)), "0n");
  // As a Number this prints as 1e+21; the conversion goes through the exact integer value and not
  // through that text.
  EXPECT_EQ(one(Natives::n(1e21)), "1000000000000000000000n");
  const char* range =
      "RangeError: The number is not an integer and cannot be converted to a BigInt";
  EXPECT_EQ(one(Natives::n(1.5)), range);
  EXPECT_EQ(one(Natives::n(kNaN)), range);
  EXPECT_EQ(one(Natives::n(kInf)), range);
  // The string grammar for BigInt has no exponent, although Number accepts the same text.
  EXPECT_EQ(one(t.s("1e3")), "SyntaxError: Cannot convert the string to a BigInt");
  EXPECT_EQ(one(JsValue()), "TypeError: Cannot convert the value to a BigInt");
  // A missing argument counts as undefined and throws, unlike Number() and Boolean(), which have a
  // default.
  EXPECT_EQ(Natives::text(t.call("BigInt", {})), "TypeError: Cannot convert the value to a BigInt");
  EXPECT_EQ(one(JsValue::null()), "TypeError: Cannot convert the value to a BigInt");
  EXPECT_EQ(one(JsValue::symbol(0)), "TypeError: Cannot convert the value to a BigInt");
}

TEST(BigIntBuiltins, AsIntNAndAsUintN) {
  Natives t;
  auto big = [&](const char* text) {
    return JsValue::bigint(*bigint::BigInt::parse(text, &t.in.meter));
  };
  // Takes the width as a double so that rows can also pass widths that are out of range.
  auto as = [&](const char* fn, double bits, const char* x) {
    return Natives::text(t.call(fn, {Natives::n(bits), big(x)}));
  };
  // The value is taken modulo 2^bits, and asIntN then subtracts 2^bits from the upper half: 255 is
  // at least 128, so it becomes 255 - 256 = -1.
  EXPECT_EQ(as("BigInt.asIntN", 8, "255"), "-1n");
  EXPECT_EQ(as("BigInt.asIntN", 8, "128"), "-128n");
  EXPECT_EQ(as("BigInt.asIntN", 8, "127"), "127n");
  // -129 modulo 256 is 127, which is below 128 and stays positive.
  EXPECT_EQ(as("BigInt.asIntN", 8, "-129"), "127n");
  EXPECT_EQ(as("BigInt.asIntN", 64, "18446744073709551615"), "-1n");
  EXPECT_EQ(as("BigInt.asIntN", 0, "12345"), "0n");
  // One signed bit can hold only 0 and -1.
  EXPECT_EQ(as("BigInt.asIntN", 1, "1"), "-1n");
  EXPECT_EQ(as("BigInt.asUintN", 8, "-1"), "255n");
  EXPECT_EQ(as("BigInt.asUintN", 8, "256"), "0n");
  EXPECT_EQ(as("BigInt.asUintN", 64, "-1"), "18446744073709551615n");
  // 2097119 is the largest width accepted for this result: -1 becomes that many one bits. One more
  // is refused below, even for the value 1, which would fit.
  auto wide = t.call("BigInt.asUintN", {Natives::n(2097119), big("-1")});
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->as_bigint().bit_length(), 2097119u);
  EXPECT_EQ(as("BigInt.asUintN", 2097120, "1"), "RangeError: BigInt.asUintN bits is too large");
  EXPECT_EQ(as("BigInt.asIntN", 2097120, "1"), "RangeError: BigInt.asIntN bits is too large");
  // -1 and 2^53 already fail the index conversion, so they get its message and not the one about
  // the size.
  EXPECT_EQ(as("BigInt.asIntN", -1, "1"), "RangeError: Invalid index");
  EXPECT_EQ(as("BigInt.asIntN", 9007199254740992.0, "1"), "RangeError: Invalid index");
  // A Number is refused here whatever its value, whereas calling BigInt itself accepts integral
  // Numbers.
  EXPECT_EQ(Natives::text(t.call("BigInt.asIntN", {Natives::n(8), Natives::n(1)})),
            "TypeError: Cannot convert a Number to a BigInt");
  // The second argument is converted also when bits is 0.
  EXPECT_EQ(Natives::text(t.call("BigInt.asUintN", {Natives::n(0), Natives::n(1)})),
            "TypeError: Cannot convert a Number to a BigInt");
}

TEST(BigIntBuiltins, ToStringAndValueOf) {
  Natives t;
  JsValue b255 = JsValue::bigint(bigint::BigInt::from_u64(255, &t.in.meter));
  JsValue m255 = JsValue::bigint(*bigint::BigInt::parse("-255", &t.in.meter));
  auto ts = [&](JsValue self, std::vector<JsValue> args) {
    return Natives::text(t.call("BigInt.prototype.toString", self, args));
  };
  EXPECT_EQ(ts(b255, {Natives::n(16)}), "\"ff\"");
  // A fractional radix inside the range is truncated, so 2.9 means 2.
  EXPECT_EQ(ts(b255, {Natives::n(2.9)}), "\"11111111\"");
  EXPECT_EQ(ts(m255, {Natives::n(16)}), "\"-ff\"");
  // An explicit undefined means radix 10, while null is converted to 0 and fails the range check
  // below.
  EXPECT_EQ(ts(b255, {JsValue()}), "\"255\"");
  const char* range = "RangeError: toString() radix must be between 2 and 36";
  // 36.5 is refused and not cut to 36, so the upper limit applies to the number before truncation;
  // Number.prototype.toString accepts 36.9.
  for (double r : {36.5, 1.0, 37.0, kNaN}) EXPECT_EQ(ts(b255, {Natives::n(r)}), range) << r;
  EXPECT_EQ(ts(b255, {JsValue::null()}), range);
  EXPECT_EQ(ts(Natives::n(1), {}), "TypeError: Receiver is not a BigInt");
  JsValue proto = JsValue::object(*t.in.intrinsics.get(interpreter::Intrinsic::BigIntPrototype));
  // BigInt.prototype is an ordinary object holding no BigInt, so it fails as a receiver, whereas
  // Number.prototype stands for 0.
  EXPECT_EQ(ts(proto, {}), "TypeError: Receiver is not a BigInt");
  JsValue wrapper = t.in.make_primitive_wrapper(b255, std::nullopt);
  EXPECT_EQ(ts(wrapper, {}), "\"255\"");
  // Without Intl the arguments are locales and options, never a radix.
  EXPECT_EQ(Natives::text(t.call("BigInt.prototype.toLocaleString", b255, {Natives::n(16)})),
            "\"255\"");
  EXPECT_EQ(Natives::text(t.call("BigInt.prototype.toLocaleString", m255, {t.s("en-US")})),
            "\"-255\"");
  EXPECT_EQ(Natives::text(t.call("BigInt.prototype.valueOf", wrapper, {})), "255n");
  // toLocaleString is its own function object.
  EXPECT_NE(t.fn("BigInt.prototype.toString"), t.fn("BigInt.prototype.toLocaleString"));
}

}  // namespace
}  // namespace fenk_js_engine::testing
