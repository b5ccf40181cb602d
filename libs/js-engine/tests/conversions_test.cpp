/*
 * Checks the interpreter's conversions between JavaScript types by calling them straight from C++,
 * with no script involved. The fixture opens a run on its own interpreter before a test body
 * builds values, and the tests feed literals through one conversion after another. A conversion
 * that can fail returns either a value or an error, so the value is read with `*` or `->` and the
 * failure through `error()`. Errors are compared in two forms: `display()` carries the "Uncaught"
 * prefix and the error kind, `message()` the bare text.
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

class Conversions : public ::testing::Test {
 protected:
  void SetUp() override { in.begin_run(); }
  JsValue str(std::string_view s) { return in.make_string(s); }
  Interpreter in;
};

TEST_F(Conversions, ToNumberTable) {
  // Text is trimmed before it is read and a hex prefix counts, so " 0x10 " gives 16. Text that is
  // no number gives NaN, which is a value and not an error.
  struct Row {
    JsValue v;
    double want;
  } rows[] = {
      {JsValue(), kNaN},
      {JsValue::null(), 0},
      {JsValue::boolean(true), 1},
      {JsValue::boolean(false), 0},
      {JsValue::number(-2.5), -2.5},
      {str(" 0x10 "), 16},
      {str("1e3"), 1000},
      {str("abc"), kNaN},
      {str(""), 0},
  };
  for (const Row& r : rows) {
    auto got = in.coerce_to_number(r.v);
    ASSERT_TRUE(got) << r.v.debug_text();
    // NaN is unequal to itself, so an equality check would fail even on the right answer.
    if (std::isnan(r.want)) {
      EXPECT_TRUE(std::isnan(*got)) << r.v.debug_text();
    } else {
      EXPECT_EQ(*got, r.want) << r.v.debug_text();
    }
  }
  // A symbol has no numeric value: the conversion fails with a TypeError instead of giving NaN.
  auto s = in.coerce_to_number(JsValue::symbol(0));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().display(), "Uncaught TypeError: Cannot convert a Symbol value to a number");
}

TEST_F(Conversions, ToStringTable) {
  // Number text follows the JavaScript rules and not those of printf: negative zero loses its
  // sign, and values below 1e-6 switch to the exponent form without padding, hence "1e-7".
  struct Row {
    JsValue v;
    const char* want;
  } rows[] = {
      {JsValue(), "undefined"},
      {JsValue::null(), "null"},
      {JsValue::boolean(true), "true"},
      {JsValue::number(-0.0), "0"},
      {JsValue::number(1e-7), "1e-7"},
      {JsValue::number(123.5), "123.5"},
      {str("x"), "x"},
  };
  for (const Row& r : rows) {
    auto got = in.coerce_to_string(r.v);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->as_string(), r.want);
  }
  auto s = in.coerce_to_string(JsValue::symbol(1));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().display(), "Uncaught TypeError: Cannot convert a Symbol value to a string");
}

TEST_F(Conversions, ToPrimitiveTable) {
  // The hint matters for objects alone, so a primitive must come back unchanged under all three.
  // NaN can't join this list, because `strict_equals` holds it unequal to itself.
  for (Hint h : {Hint::Number, Hint::String, Hint::Default}) {
    for (JsValue v :
         {JsValue(), JsValue::null(), JsValue::number(4), str("s"), JsValue::symbol(2)}) {
      auto got = in.coerce_to_primitive(v, h);
      ASSERT_TRUE(got);
      EXPECT_TRUE(strict_equals(*got, v));
    }
    // A function converts through the methods its backing object finds, like any object.
    JsValue fn = JsValue::function(1);
    // The methods go on the backing object of function 1. The id is the same in the three passes,
    // so a later pass replaces the methods set by the one before.
    ObjId props = in.func_props(1);
    // The two natives answer with different types, so the result shows which of them ran first:
    // the number 7 or the string "text".
    uint32_t value_of = in.alloc_native_meta(
        [](Interpreter&, JsValue, std::span<const JsValue>) -> JsResult<JsValue> {
          return JsValue::number(7);
        },
        "valueOf", 0);
    uint32_t to_string = in.alloc_native_meta(
        [](Interpreter& i, JsValue, std::span<const JsValue>) -> JsResult<JsValue> {
          return i.make_string("text");
        },
        "toString", 0);
    ASSERT_TRUE(in.heap.set(props, "valueOf", JsValue::function(value_of)));
    ASSERT_TRUE(in.heap.set(props, "toString", JsValue::function(to_string)));
    auto f = in.coerce_to_primitive(fn, h);
    ASSERT_TRUE(f);
    // Under the string hint `toString` is tried first, under the other two `valueOf`. Both answer
    // a primitive, so the first one tried decides.
    if (h == Hint::String) {
      EXPECT_EQ(f->as_string(), "text");
    } else {
      EXPECT_EQ(f->as_number(), 7);
    }
    // String conversion uses the string hint, so this gives "text" and not "7".
    auto s = in.coerce_to_string(fn);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->as_string(), "text");
    // The display text of a function stays the fixed text.
    EXPECT_EQ(fn.to_js_string(), "function () { [native code] }");
  }
  // An object without toPrimitive, valueOf or toString: TypeError.
  JsValue bare = JsValue::object(in.heap.alloc(object::kNoProto));
  auto r = in.coerce_to_primitive(bare, Hint::Number);
  SKIP_IF_BLOCKED(r);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Uncaught TypeError: Cannot convert object to primitive value");
}

TEST_F(Conversions, ToObjectWrapsPrimitives) {
  auto o = in.coerce_to_object(JsValue::number(3));
  ASSERT_TRUE(o && o->is_object());
  EXPECT_EQ(in.heap.proto_of(o->as_object()), in.intrinsics.get(Intrinsic::NumberPrototype));
  auto* w = in.heap.internal_as<object::PrimitiveWrapperSlot>(
      o->as_object(), object::InternalKind::PrimitiveWrapper);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->value.as_number(), 3);
  // The wrapped number sits in an internal slot and not in a property, so script can't see it
  // among the keys.
  EXPECT_TRUE(in.heap.own_keys(o->as_object()).empty());
  auto n = in.coerce_to_object(JsValue::null());
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message(), "Cannot convert undefined or null to object");
  EXPECT_EQ(in.this_symbol_value(in.coerce_to_object(JsValue::symbol(5)).value()).value(), 5u);
}

TEST_F(Conversions, IntegerConversions) {
  // Truncating -0.5 yields -0, which has to become +0. Since -0 == 0 holds, only the sign bit can
  // show the difference.
  JsValue neg_half = JsValue::number(-0.5);
  EXPECT_FALSE(std::signbit(*in.coerce_to_integer_or_infinity(&neg_half)));
  JsValue ninf = JsValue::number(-INFINITY);
  EXPECT_EQ(*in.coerce_to_integer_or_infinity(&ninf), -INFINITY);
  EXPECT_EQ(*in.coerce_to_index(&neg_half), 0u);
  // A null pointer stands for an absent argument and counts as index 0.
  EXPECT_EQ(*in.coerce_to_index(nullptr), 0u);
  JsValue minus1 = JsValue::number(-1);
  EXPECT_EQ(in.coerce_to_index(&minus1).error().message(), "Invalid index");
  // This is 2^53, one past the largest valid index, 2^53 - 1.
  JsValue big = JsValue::number(9007199254740992.0);
  EXPECT_FALSE(in.coerce_to_index(&big));
  EXPECT_EQ(in.coerce_to_integer_if_integral(JsValue::number(1.5)).error().message(),
            "Temporal.Duration field must be an integer");
  EXPECT_FALSE(std::signbit(*in.coerce_to_integer_if_integral(JsValue::number(-0.0))));
  // 0.5 is above zero, yet its whole part is 0, which is not positive.
  EXPECT_EQ(in.coerce_to_positive_integer(JsValue::number(0.5)).error().message(),
            "Temporal field must be a positive integer");
  EXPECT_EQ(in.coerce_to_integer_with_truncation(JsValue::number(kNaN)).error().message(),
            "Temporal value must be a finite integer");
  JsValue s = str("-2.7");
  // `to_integer` returns a plain number with no way to report an error, so an absent argument and
  // an object both give 0.
  EXPECT_EQ(to_integer(&s), -2);
  EXPECT_EQ(to_integer(nullptr), 0);
  JsValue obj = JsValue::object(0);
  EXPECT_EQ(to_integer(&obj), 0);
}

TEST_F(Conversions, ToBigIntTable) {
  JsValue hex = str(" 0x1f ");
  EXPECT_EQ(in.coerce_to_bigint(&hex)->to_js_string(), "31");
  JsValue t = JsValue::boolean(true);
  EXPECT_EQ(in.coerce_to_bigint(&t)->to_js_string(), "1");
  // Text that is no integer is a SyntaxError. A Number is a TypeError even when it is whole, as
  // the next case shows with 1.
  JsValue frac = str("1.5");
  EXPECT_EQ(in.coerce_to_bigint(&frac).error().display(),
            "Uncaught SyntaxError: Cannot convert the string to a BigInt");
  JsValue one = JsValue::number(1);
  EXPECT_EQ(in.coerce_to_bigint(&one).error().display(),
            "Uncaught TypeError: Cannot convert a Number to a BigInt");
  EXPECT_EQ(in.coerce_to_bigint(nullptr).error().display(),
            "Uncaught TypeError: Cannot convert the value to a BigInt");
  // Despite its name, `five` holds -5, so the checks below also cover the sign.
  JsValue neg = str("-5");
  JsValue five = *in.coerce_to_bigint(&neg);
  EXPECT_EQ(five.to_js_string(), "-5");
  EXPECT_EQ(five.type_of(), "bigint");
  EXPECT_EQ(in.coerce_to_string(five)->as_string(), "-5");
  EXPECT_EQ(in.coerce_to_number(five).error().message(),
            "Cannot convert a BigInt value to a number");
  // Numeric conversion lets a BigInt through as it is, where number conversion has just refused
  // it.
  EXPECT_TRUE(in.coerce_to_numeric(five)->is_bigint());
  JsValue copy = five;  // shares the limbs
  EXPECT_TRUE(strict_equals(copy, five));
  JsValue zero_text = str("");
  EXPECT_FALSE(in.coerce_to_bigint(&zero_text)->to_boolean());
}

TEST_F(Conversions, OptionsObjectAndCanonicalIndex) {
  // Absent options give a fresh object per call, so two callers can't affect each other. It has no
  // prototype, so nothing set on `Object.prototype` can appear as an option.
  auto a = in.get_options_object(JsValue(), "bad options");
  auto b = in.get_options_object(JsValue(), "bad options");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->as_object(), b->as_object());
  EXPECT_FALSE(in.heap.proto_of(a->as_object()));
  EXPECT_EQ(in.get_options_object(str("x"), "bad options").error().message(), "bad options");
  // "-0" is a special case: the number -0 prints as "0", so the round trip used for other keys
  // would reject it.
  EXPECT_TRUE(std::signbit(*canonical_numeric_index("-0")));
  // A key is canonical when turning it into a number and back gives the same text. 1e21 prints as
  // "1e+21", so that spelling passes while "1e21" below fails. The check is for presence of a
  // result, not its value, so NaN passes too.
  for (const char* k : {"1", "1.5", "1e+21", "Infinity", "-Infinity", "NaN", "4294967296"}) {
    EXPECT_TRUE(canonical_numeric_index(k)) << k;
  }
  for (const char* k : {"01", "1.0", "+1", "0x10", " 1", "1e21", ""}) {
    EXPECT_FALSE(canonical_numeric_index(k)) << k;
  }
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
