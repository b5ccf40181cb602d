/*
 * Checks how values are read from JSON text, written back, compared and bound to names in a data
 * model. Reading and writing are not exact inverses: infinities, NaN and XML change on the way,
 * and the tests pin what each becomes. Comparison is by kind first, so values that look alike as
 * text stay different. Most tests walk a table of inputs with expected results.
 */
#include "fenk_statecharts/data_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace fenk_statecharts::data_model {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Value
// and outside the unnamed one. Failed comparisons then print the debug text.
void PrintTo(const Value& v, std::ostream* os) { *os << debug_text(v); }

namespace {

// All numbers become doubles, so 1 and 1.0 read the same, and 18446744073709551615 is rounded to
// 2^64. For a repeated key the last value wins, and text that looks like XML remains a string.
TEST(ValueJson, ReadsEachKind) {
  struct Case {
    const char* text;
    Value expected;
  };
  const Case cases[] = {
      {"null", Value::null()},
      {" true ", Value::boolean(true)},
      {"false", Value::boolean(false)},
      {"1", Value::number(1)},
      {"1.0", Value::number(1)},
      {"-2.5e3", Value::number(-2500)},
      {"18446744073709551615", Value::number(18446744073709551615.0)},
      {"\"a\\nb\\u00e9\"", Value::string("a\nb\xC3\xA9")},
      {"[1,[true],\"x\"]",
       Value::array({Value::number(1), Value::array({Value::boolean(true)}), Value::string("x")})},
      {"{\"b\":1,\"a\":null}", Value::object({{"a", Value::null()}, {"b", Value::number(1)}})},
      {"{\"k\":1,\"k\":2}", Value::object({{"k", Value::number(2)}})},
      {"\"<a/>\"", Value::string("<a/>")},
  };
  for (const auto& c : cases) {
    auto v = value_from_json_text(c.text);
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error();
    EXPECT_EQ(*v, c.expected) << c.text;
  }
}

TEST(ValueJson, RefusesMalformedText) {
  for (const char* text : {"", "1 2", "[1,", "{a:1}", "'x'", "nul", "\"\xff\"", "[1]x"}) {
    auto v = value_from_json_text(text);
    EXPECT_FALSE(v.has_value()) << text;
    // EXPECT_FALSE lets the test go on after a failure, so the error is read only if there is one.
    if (!v) {
      EXPECT_FALSE(v.error().empty());
    }
  }
}

TEST(ValueJson, RefusesExcessiveNesting) {
  std::string deep(600, '[');
  deep += std::string(600, ']');
  auto v = value_from_json_text(deep);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error(), "JSON nesting exceeds the 512-level depth limit");
  std::string fine(100, '[');
  fine += std::string(100, ']');
  EXPECT_TRUE(value_from_json_text(fine).has_value());
  // The limit exactly: the outermost value is at depth 0, so 513 arrays reach depth 512.
  EXPECT_TRUE(value_from_json_text(std::string(513, '[') + std::string(513, ']')).has_value());
  // One array more puts the innermost at depth 513, just past the limit.
  EXPECT_FALSE(value_from_json_text(std::string(514, '[') + std::string(514, ']')).has_value());
}

TEST(ValueJson, NumbersBeyondTheDoubleRangeAreInfinite) {
  const double inf = std::numeric_limits<double>::infinity();
  // An integer of 401 digits, with no exponent or fraction, to show that plain integers overflow
  // to infinity as well and are not refused.
  const std::string big_integer = "1" + std::string(400, '0');
  struct Case {
    std::string text;
    Value value;
  };
  const Case cases[] = {
      {"1e400", Value::number(inf)},
      {"-1e400", Value::number(-inf)},
      {"1.8e308", Value::number(inf)},
      {big_integer, Value::number(inf)},
      // Among other numbers and strings that look like numbers, each in its place.
      {"[1, 1e999, \"1e999\", 2.5, -1E+309, 0]",
       Value::array({Value::number(1), Value::number(inf), Value::string("1e999"),
                     Value::number(2.5), Value::number(-inf), Value::number(0)})},
      {"{\"a\": -1E+309, \"b\\\"\": [1e400]}",
       Value::object({{"a", Value::number(-inf)}, {"b\"", Value::array({Value::number(inf)})}})},
  };
  for (const Case& c : cases) {
    auto v = value_from_json_text(c.text);
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error();
    EXPECT_EQ(*v, c.value) << c.text << " read as " << debug_text(*v);
  }
  // Text that is not JSON beyond the number stays refused.
  EXPECT_FALSE(value_from_json_text("[1e400,]").has_value());
  EXPECT_FALSE(value_from_json_text("1e400 x").has_value());
  // The largest double and the smallest denormal still read, and tiny values go to 0.
  EXPECT_EQ(*value_from_json_text("1.7976931348623157e308"), Value::number(1.7976931348623157e308));
  EXPECT_EQ(*value_from_json_text("5e-324"), Value::number(5e-324));
  EXPECT_EQ(*value_from_json_text("1e-400"), Value::number(0));
  // Written back, an infinite number is null.
  EXPECT_EQ(value_to_json_text(*value_from_json_text("[1e400]")), "[null]");
}

// JSON has no NaN or infinity, so both are written as null. Object keys come out sorted whatever
// order they were given in, which keeps the text stable.
TEST(ValueJson, WritesCompactSortedText) {
  struct Case {
    Value value;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {Value::null(), "null"},
      {Value::boolean(false), "false"},
      {Value::number(nan), "null"},
      {Value::number(-inf), "null"},
      {Value::number(0.1), "0.1"},
      {Value::string("q\"\\\x01"), "\"q\\\"\\\\\\u0001\""},
      {Value::xml("<a x=\"1\"/>"), "\"<a x=\\\"1\\\"/>\""},
      {Value::array({Value::number(1.5), Value::null()}), "[1.5,null]"},
      {Value::object({{"b", Value::array({})}, {"a", Value::object({})}}), "{\"a\":{},\"b\":[]}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_to_json_text(c.value), c.text);
    // The JSON object route must give the same text as the direct writer.
    EXPECT_EQ(value_to_json(c.value).dump(), c.text);
  }
}

// The comparison is exact, without a tolerance, so the writer must emit enough digits to restore
// the same double. 1.0 / 3.0 would fail if the text were cut to a few digits.
TEST(ValueJson, RoundTripsNumbersExactly) {
  for (double d : {0.1, 1.0 / 3.0, 1e300, -5e-324, 123456789012345678.0, 2.0}) {
    auto back = value_from_json_text(value_to_json_text(Value::number(d)));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back->as_number(), d);
  }
}

// XML is written as an ordinary JSON string, so reading it back gives a string value and the kind
// is lost.
TEST(ValueJson, NanAndXmlDoNotSurviveARoundTrip) {
  auto nan = value_from_json_text(value_to_json_text(Value::number(std::nan(""))));
  EXPECT_EQ(*nan, Value::null());
  auto xml = value_from_json_text(value_to_json_text(Value::xml("<p>hi</p>")));
  EXPECT_EQ(*xml, Value::string("<p>hi</p>"));
}

// Numbers follow floating-point rules: 0.0 equals -0.0 and NaN equals nothing. An array holding
// NaN therefore differs even from itself, so equality must not take a shortcut when both sides are
// the same object.
TEST(ValueEquality, IsStrictAcrossKinds) {
  EXPECT_NE(Value::number(1), Value::string("1"));
  EXPECT_NE(Value::number(1), Value::boolean(true));
  EXPECT_NE(Value::string("a"), Value::xml("a"));
  EXPECT_EQ(Value::number(0.0), Value::number(-0.0));
  EXPECT_NE(Value::number(std::nan("")), Value::number(std::nan("")));
  Value with_nan = Value::array({Value::number(std::nan(""))});
  EXPECT_NE(with_nan, with_nan);
  EXPECT_EQ(Value::array({}), Value::array({}));
  EXPECT_NE(Value::object({{"a", Value::null()}}), Value::object({{"b", Value::null()}}));
  EXPECT_NE(Value::array({Value::null()}), Value::array({Value::null(), Value::null()}));
}

// A name bound to null still counts as bound, hence a size of 2, while an unknown name gives a
// null pointer.
TEST(DataModel, SetReplacesTheBinding) {
  DataModel model;
  model.set("x", Value::number(1));
  model.set("x", Value::string("two"));
  model.set("y", Value::null());
  ASSERT_EQ(model.values.size(), 2u);
  EXPECT_EQ(*model.get("x"), Value::string("two"));
  EXPECT_EQ(model.get("z"), nullptr);
}

// Unlike the JSON text, the debug form labels each kind, so XML can be told from a string.
TEST(ValueDebug, ShowsKindsAndQuotedTexts) {
  EXPECT_EQ(
      debug_text(Value::object({{"k", Value::array({Value::number(1), Value::xml("<a/>")})}})),
      "Object({\"k\": Array([Number(1.0), Xml(\"<a/>\")])})");
}

}  // namespace
}  // namespace fenk_statecharts::data_model
