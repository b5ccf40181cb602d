/*
 * Checks the results and error texts of the script operators, in two ways. The first half builds
 * values by hand and calls the interpreter's operator methods directly, with small numeric codes
 * choosing the operator. The second half covers BigInt by parsing and running source text, so
 * literals, assignment forms and the step ceiling are exercised as a script would meet them. In
 * both halves failures come back as results to inspect, and their display text is part of what is
 * checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fenk_js_engine/interpreter.h"
#include "test_support.h"

namespace fenk_js_engine::interpreter {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The test framework builds a new fixture for each test, so a valueOf placed on function 0 in one
// test is not seen by the next. The helpers that return double or bool unwrap the result without
// checking it, so they suit operands that cannot fail; tests that expect an error call the
// interpreter directly.
class Operators : public ::testing::Test {
 protected:
  void SetUp() override { in.begin_run(); }
  JsValue str(std::string_view s) { return in.make_string(s); }
  JsValue num(double d) { return JsValue::number(d); }
  // Codes used here: 0 subtracts, 2 divides, 3 takes the remainder and 4 raises to a power.
  double arith(double a, double b, uint8_t code) {
    return in.numeric_op(num(a), num(b), code)->as_number();
  }
  // Codes: 0 is &, 1 is |, 2 is ^, 3 is <<, 4 is >> and 5 is >>>.
  double bits(double a, double b, uint8_t code) {
    return in.bitwise_op(num(a), num(b), code)->as_number();
  }
  // Codes: 0 is <, 1 is >, 2 is <= and 3 is >=.
  bool rel(JsValue a, JsValue b, uint8_t code) { return in.relational(a, b, code)->as_bool(); }
  bool loose(JsValue a, JsValue b) { return *in.abstract_equals(a, b); }
  Interpreter in;
};

TEST_F(Operators, Addition) {
  EXPECT_EQ(in.add(num(1), str("2"))->as_string(), "12");
  EXPECT_EQ(in.add(str("a"), JsValue::null())->as_string(), "anull");
  EXPECT_EQ(in.add(JsValue::boolean(true), num(1))->as_number(), 2);
  EXPECT_TRUE(std::isnan(in.add(JsValue(), num(1))->as_number()));
  // A function operand converts through its own methods, like any object.
  uint32_t value_of = in.alloc_native_meta(
      [](Interpreter& i, JsValue, std::span<const JsValue>) -> JsResult<JsValue> {
        return i.make_string("f");
      },
      "valueOf", 0);
  // Gives function 0 a valueOf of its own, so that adding "!" joins "f" and "!" instead of using
  // the function's source text.
  ASSERT_TRUE(in.heap.set(in.func_props(0), "valueOf", JsValue::function(value_of)));
  auto fn = in.add(JsValue::function(0), str("!"));
  ASSERT_TRUE(fn);
  EXPECT_EQ(fn->as_string(), "f!");
  // A symbol is refused even next to an empty string: string concatenation does not convert it
  // implicitly.
  auto sym = in.add(JsValue::symbol(0), str(""));
  ASSERT_FALSE(sym);
  EXPECT_EQ(sym.error().message(), "Cannot convert a Symbol value to a string");
}

TEST_F(Operators, ArithmeticTable) {
  EXPECT_EQ(in.numeric_op(str("1"), num(1), 0)->as_number(), 0);
  EXPECT_EQ(arith(7, -2, 3), 1);
  EXPECT_EQ(arith(-7, 2, 3), -1);
  // The sign bit is tested because -0 equals 0, so a plain comparison could not tell them apart.
  EXPECT_TRUE(std::signbit(arith(-4, 2, 3)));
  // C's pow returns 1 for a base of 1 with any exponent, and for -1 with an infinite one.
  // JavaScript wants NaN here, so these cases need handling of their own.
  EXPECT_TRUE(std::isnan(arith(1, kInf, 4)));
  EXPECT_TRUE(std::isnan(arith(-1, -kInf, 4)));
  EXPECT_EQ(arith(kNaN, 0, 4), 1);
  EXPECT_TRUE(std::isnan(arith(1, kNaN, 4)));
  EXPECT_EQ(arith(2, 10, 4), 1024);
  EXPECT_EQ(arith(1, 0, 2), kInf);
  EXPECT_TRUE(std::isnan(arith(5, 0, 3)));
  EXPECT_EQ(arith(5, kInf, 3), 5);
}

TEST_F(Operators, RemainderKeepsTheDividendsSignAndExactness) {
  struct Row {
    double a, b, want;
    bool negative;  // the result's sign bit
  };
  const double big = 9007199254740992.0;  // 2^53
  // The rows mix small integers, fractions and values at or above 2^53, where going through a
  // rounded quotient would lose digits. For -big and 7, the nearest multiple below 2^53 is
  // 9007199254740988, which leaves 4, and the dividend's sign makes it -4.
  const Row rows[] = {
      {-0.0, 5, 0, true},
      {0, -3, 0, false},
      {-5, -3, -2, true},
      {5, -3, 2, false},
      {-6, 3, 0, true},
      {big, 3, 2, false},
      {-big, 7, -(9007199254740992.0 - 7 * 1286742750677284.0), true},
      {big + 2, 3, 1, false},
      {1e300, 7, std::fmod(1e300, 7), false},
      {5.5, 2, 1.5, false},
      {5, 2.5, 0, false},
      {7, 0.5, 0, false},
      {2147483647, 1000003, 2147483647.0 - 2147.0 * 1000003.0, false},
      {3, big, 3, false},
      {3, big * 2, 3, false},
      {-3, kInf, -3, true},
  };
  for (const Row& r : rows) {
    double got = arith(r.a, r.b, 3);
    EXPECT_EQ(got, r.want) << r.a << " % " << r.b;
    // Needed beside the value check for rows such as -6 % 3, whose result is -0.
    EXPECT_EQ(std::signbit(got), r.negative) << r.a << " % " << r.b;
  }
  for (double b : {0.0, -0.0, kNaN}) EXPECT_TRUE(std::isnan(arith(7, b, 3))) << b;
  for (double a : {kInf, -kInf, kNaN}) EXPECT_TRUE(std::isnan(arith(a, 3, 3))) << a;
}

TEST_F(Operators, BitwiseTable) {
  EXPECT_EQ(bits(-1, 0, 5), 4294967295.0);
  // The shift count is taken modulo 32, so shifting by 32 leaves 1 unchanged.
  EXPECT_EQ(bits(1, 32, 3), 1);
  EXPECT_EQ(bits(-8, 1, 4), -4);
  EXPECT_EQ(bits(5, 3, 0), 1);
  EXPECT_EQ(bits(5, 3, 1), 7);
  EXPECT_EQ(bits(5, 3, 2), 6);
  // Operands wrap modulo 2^32 before the operation: 2^32 + 5 becomes 5, and further down -2^31 - 1
  // becomes 2^31 - 1.
  EXPECT_EQ(bits(4294967296.0 + 5, 0, 1), 5);
  EXPECT_EQ(bits(kNaN, 0, 1), 0);
  EXPECT_EQ(bits(1, 31, 3), -2147483648.0);
  EXPECT_EQ(bits(-2147483649.0, 0, 1), 2147483647);
}

TEST_F(Operators, RelationalTable) {
  EXPECT_TRUE(rel(JsValue::null(), num(0), 3));                       // null >= 0
  EXPECT_FALSE(rel(JsValue(), num(1), 0));                            // undefined < 1
  EXPECT_FALSE(rel(JsValue::symbol(0), num(1), 0));                   // Symbol() < 1, no TypeError
  EXPECT_TRUE(rel(str("\xF0\x9F\x98\x80"), str("\xEF\xBD\xA1"), 1));  // U+1F600 > U+FF61
  EXPECT_TRUE(rel(str("a"), str("b"), 0));
  EXPECT_TRUE(rel(str("ab"), str("ab"), 2));
  EXPECT_FALSE(rel(str("ab"), str("a"), 2));
  // With one number among the operands the string is converted, so this is 10 > 9; compared as
  // text, "10" would sort before "9".
  EXPECT_TRUE(rel(str("10"), num(9), 1));
  // Both >= and <= are false with NaN, so neither can be computed as the negation of the opposite
  // strict comparison.
  EXPECT_FALSE(rel(num(kNaN), num(1), 3));
  EXPECT_FALSE(rel(num(kNaN), num(1), 2));
}

TEST_F(Operators, EqualityTable) {
  EXPECT_TRUE(loose(JsValue::null(), JsValue()));
  // Null is not turned into 0 for ==, although null >= 0 holds in the relational table.
  EXPECT_FALSE(loose(JsValue::null(), num(0)));
  EXPECT_TRUE(loose(str("1"), num(1)));
  EXPECT_TRUE(loose(JsValue::boolean(true), str("1")));
  // The two share index 0 but differ in kind, so comparing the index alone would be wrong.
  EXPECT_FALSE(loose(JsValue::object(0), JsValue::function(0)));
  EXPECT_FALSE(loose(JsValue::object(0), JsValue()));
  EXPECT_TRUE(loose(JsValue::object(0), JsValue::object(0)));
  EXPECT_FALSE(strict_equals(num(kNaN), num(kNaN)));
  EXPECT_TRUE(strict_equals(num(0), num(-0.0)));
  // same_value differs from strict equality in exactly the two cases tested here: NaN matches
  // itself, and 0 and -0 are distinct.
  EXPECT_TRUE(same_value(num(kNaN), num(kNaN)));
  EXPECT_FALSE(same_value(num(0), num(-0.0)));
  EXPECT_TRUE(strict_equals(str("héllo"), str("héllo")));
  EXPECT_FALSE(strict_equals(str("1"), num(1)));
  EXPECT_TRUE(strict_equals(JsValue::symbol(3), JsValue::symbol(3)));
  EXPECT_FALSE(strict_equals(JsValue::symbol(3), JsValue::symbol(4)));
  // A function compared with a primitive converts through its own methods.
  uint32_t value_of = in.alloc_native_meta(
      [](Interpreter& i, JsValue, std::span<const JsValue>) -> JsResult<JsValue> {
        return i.make_string("f");
      },
      "valueOf", 0);
  ASSERT_TRUE(in.heap.set(in.func_props(0), "valueOf", JsValue::function(value_of)));
  EXPECT_TRUE(loose(JsValue::function(0), str("f")));
  // Conversion stops at the primitive that valueOf returns, so the function's source text is not
  // consulted.
  EXPECT_FALSE(loose(JsValue::function(0), str("function () { [native code] }")));
}

TEST_F(Operators, TypeOfByVariant) {
  struct Row {
    JsValue v;
    const char* want;
  } rows[] = {{JsValue(), "undefined"},
              {JsValue::null(), "object"},
              {JsValue::boolean(true), "boolean"},
              {num(1), "number"},
              {str(""), "string"},
              {JsValue::function(0), "function"},
              {JsValue::object(0), "object"},
              {JsValue::symbol(0), "symbol"}};
  for (const Row& r : rows) EXPECT_EQ(r.v.type_of(), r.want);
}

TEST_F(Operators, InstanceofChecks) {
  // A number on the left does not short-circuit to false: the right side must be callable whatever
  // the left is.
  auto r = in.instanceof (num(1), JsValue::object(0));
  SKIP_IF_BLOCKED(r);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "right-hand side of 'instanceof' is not callable");
}

TEST_F(Operators, StringLengthCeiling) {
  std::string chunk(1 << 20, 'x');
  JsValue s = str(chunk);
  // Each pass doubles the string: 2^20 characters times 2^6 gives 2^26. The ceiling is inclusive,
  // so a single further character has to fail.
  for (int i = 0; i < 6; ++i) s = *in.add(s, s);  // 64 MiB exactly is allowed
  EXPECT_EQ(s.str_buf()->len, 64u << 20);
  auto over = in.add(s, str("y"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().display(), "Uncaught RangeError: Invalid string length");
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

#include "bigint/bigint.h"
#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {
namespace {

// Evaluates one expression as a script and gives its display text (or the error's).
std::string run_text(const std::string& source, uint64_t max_steps = 100'000'000) {
  // Declared outside the lambda and filled through the capture, so the engine thread must have
  // finished the work before the return below.
  std::string text;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(source);
    if (!program) {
      text = program.error().display();
      return;
    }
    Interpreter in;
    in.max_steps = max_steps;
    auto r = in.run(*program);
    // Converted to text while the interpreter that made the value still exists; it is destroyed
    // when the lambda ends.
    text = r ? r->to_js_string() : r.error().display();
  });
  return text;
}

TEST(BigIntOperators, Table) {
  // Rows worth knowing before a change: division truncates (-7n / 2n is -3) while >> rounds down
  // (-5n >> 1n is -3, from -2.5). A negative count shifts the other way, so 1n << -1n is 0.
  // Comparison with a Number is exact: 9007199254740993n exceeds 9007199254740992, but 2n**64n is
  // not above 18446744073709551615, as that literal itself rounds to 2^64.
  struct Row {
    const char* source;
    const char* want;
  } rows[] = {
      {"1n + 2n", "3"},
      {"1n + 1", "Uncaught TypeError: Cannot mix BigInt and other types, use explicit conversions"},
      {"1 * 1n", "Uncaught TypeError: Cannot mix BigInt and other types, use explicit conversions"},
      {"1n >>> 0",
       "Uncaught TypeError: Cannot mix BigInt and other types, use explicit conversions"},
      {"1n >>> 0n", "Uncaught TypeError: BigInts have no unsigned right shift"},
      {"1n + 'x'", "1x"},
      {"7n / 2n", "3"},
      {"-7n / 2n", "-3"},
      {"-7n % 2n", "-1"},
      {"7n % -2n", "1"},
      {"1n / 0n", "Uncaught RangeError: Division by zero"},
      {"1n % 0n", "Uncaught RangeError: Division by zero"},
      {"0n ** 0n", "1"},
      {"2n ** -1n", "Uncaught RangeError: BigInt exponent must be non-negative and within range"},
      {"2n ** 3000000n",
       "Uncaught RangeError: BigInt exponent must be non-negative and within range"},
      {"(-1n) ** 3n", "-1"},
      {"5n >> 1n", "2"},
      {"-5n >> 1n", "-3"},
      {"1n << -1n", "0"},
      {"-1n >> 100000000000000000000n", "-1"},
      {"1n << 100000000000000000000n", "Uncaught RangeError: Maximum BigInt size exceeded"},
      {"~0n", "-1"},
      {"~-1n", "0"},
      {"-0n", "0"},
      {"5n & 3n", "1"},
      {"-5n | 3n", "-5"},
      {"0xffn ^ 1n", "254"},
      {"`${1n < 2}|${2n > 1.5}|${1n < NaN}|${1n >= NaN}|${1n < '2'}|${1n < 'x'}|${1n >= 'x'}|${0n "
       "< true}`",
       "true|true|false|false|true|false|false|false"},
      {"`${9007199254740993n > 9007199254740992}|${9007199254740992n == "
       "9007199254740992}|${2n**64n > 18446744073709551615}`",
       "true|true|false"},
      {"`${'1' == 1n}|${'x' == 0n}|${1n == 1.5}|${true == 1n}|${1n === 1n}|${0n == false}|${1n == "
       "null}`",
       "true|false|false|true|true|true|false"},
      {"typeof 1n", "bigint"},
      {"let b = 1n; ++b", "2"},
      {"let b = 5n; b -= 2n; b", "3"},
      {"let b = 3n; b **= 2n; b", "9"},
      {"let b = 5n; b >>>= 1n", "Uncaught TypeError: BigInts have no unsigned right shift"},
      {"let b = 5n; b -= 1",
       "Uncaught TypeError: Cannot mix BigInt and other types, use explicit conversions"},
      {"+1n", "Uncaught TypeError: Cannot convert a BigInt value to a number"},
      {"`${!0n}|${!1n}|${0n ? 1 : 2}`", "true|false|2"},
  };
  for (const Row& r : rows) EXPECT_EQ(run_text(r.source), r.want) << r.source;
}

TEST(BigIntOperators, LiteralTooLargeFailsWhenEvaluated) {
  std::string digits(700'000, '9');  // about 2.3 million bits: past the limb ceiling
  // The branch is never taken, so the oversized literal must get through parsing without an error;
  // evaluating it is what fails.
  EXPECT_EQ(run_text("let ok = 1; if (false) { " + digits + "n; } ok"), "1");
  EXPECT_EQ(run_text(digits + "n"), "Uncaught RangeError: BigInt literal is too large");
}

// BigInt work is charged to the step ceiling before it runs: a product 1 step per
// kProductOpsPerStep limb operations, from the library's figures.
TEST(BigIntOperators, WorkIsChargedToTheStepCeiling) {
  // Builds the same value as a in the script below, 2^131000 - 1, so that the estimate is for the
  // very product the script computes.
  auto a = bigint::BigInt::sub(*bigint::BigInt::shift_left(bigint::BigInt::from_u64(1), 131000),
                               bigint::BigInt::from_u64(1));
  uint64_t product_steps = bigint::BigInt::mul_cost(*a, *a) / kProductOpsPerStep;
  // Keeps the product dominant: the smaller ceiling below is then at least 1000, enough for the
  // other work, so the run can fail there only because the product is charged.
  ASSERT_GT(product_steps, 1000u);
  std::string script = "let a = (1n << 131000n) - 1n; let b = a * a; 1;";
  // The shift and the subtraction (about 256 steps each) and the statements.
  uint64_t plain = 1000;
  EXPECT_EQ(run_text(script, product_steps + plain), "1");
  // One step short of the product's own cost, so the run must stop however little the remaining
  // statements use.
  EXPECT_EQ(
      run_text(script, product_steps - 1),
      "Fatal: step limit exceeded — execution aborted (possible non-terminating computation)");
  // A refused result costs nothing more than its estimate.
  EXPECT_EQ(run_text("1n << 3000000n", 1000), "Uncaught RangeError: Maximum BigInt size exceeded");
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
