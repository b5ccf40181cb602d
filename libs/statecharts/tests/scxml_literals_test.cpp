// Delays, literals, content texts and conditions as the literal data models read them.

// GCC 12 takes comparisons of optional values for reads of uninitialized storage.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <limits>

#include "fenk_statecharts/scxml_parse.h"

namespace fenk_statecharts::scxml_parse {
namespace {

using data_model::Value;

// Fixes what a delay text is worth in whole milliseconds. An empty optional means the text is
// refused, which is different from a valid delay of 0.
TEST(ParseDelayMs, Table) {
  // Delays too large for the result type stop at this value instead of wrapping around.
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* text;
    std::optional<uint64_t> ms;
  };
  // Fractions are cut off after scaling: "1.5s" gives 1500, "0.0004s" is 0.4 ms and gives 0, and "
  // 7.9 " without a unit gives 7. Negative delays and NaN become 0, and blank text is 0 as well. A
  // unit without a number is refused, and units are case-sensitive, so "5MS" is refused too.
  const Case cases[] = {
      {"", 0},        {"  ", 0},    {"250ms", 250},  {"250 ms", 250}, {"2s", 2000},  {"1.5s", 1500},
      {"0.0004s", 0}, {"100", 100}, {"-5s", 0},      {"1e30", max},   {" 7.9 ", 7},  {".5s", 500},
      {"inf", max},   {"NaN", 0},   {"1e3ms", 1000}, {"5MS", {}},     {"5 sec", {}}, {"abc", {}},
      {"s", {}},      {"ms", {}},   {"1e", {}},      {".", {}},       {"0x10", {}},  {"1,5s", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_delay_ms(c.text), c.ms) << c.text;
}

// Single quotes are only stripped from the ends and nothing between them is unescaped. The doubled
// quote in 'it''s' stays doubled, and a backslash followed by n stays two characters. Other texts
// have to be JSON.
TEST(ParseJsonLiteral, QuotedTextsAndJson) {
  EXPECT_EQ(parse_json_literal(" 'it''s' "), Value::string("it''s"));
  EXPECT_EQ(parse_json_literal("''"), Value::string(""));
  EXPECT_EQ(parse_json_literal("'\\n'"), Value::string("\\n"));
  EXPECT_EQ(parse_json_literal("-1"), Value::number(-1));
  EXPECT_EQ(parse_json_literal("[1, 2]"), Value::array({Value::number(1), Value::number(2)}));
  EXPECT_EQ(parse_json_literal("\"a\""), Value::string("a"));
  // One quote character cannot be both the opening and the closing one, so it is refused and not
  // read as an empty string.
  EXPECT_EQ(parse_json_literal("'"), std::nullopt);
  EXPECT_EQ(parse_json_literal("foo"), std::nullopt);
  // A number beyond the double range is an infinite number.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(parse_json_literal("1e400"), Value::number(inf));
  EXPECT_EQ(parse_json_literal("[1, -1e400]"),
            Value::array({Value::number(1), Value::number(-inf)}));
}

// Takes the same numbers through a whole document, both as an expr attribute and as element
// content, to show that the chart's data model keeps the infinity.
TEST(ParseJsonLiteral, AChartWithANumberBeyondTheDoubleRangeHoldsAnInfiniteNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* data;
    Value value;
  };
  const Case cases[] = {
      {"<data id=\"x\" expr=\"1e400\"/>", Value::number(inf)},
      {"<data id=\"x\" expr=\"-1e400\"/>", Value::number(-inf)},
      {"<data id=\"x\">[1e400]</data>", Value::array({Value::number(inf)})},
  };
  for (const Case& c : cases) {
    auto chart = parse_scxml(std::string("<scxml initial=\"s\"><datamodel>") + c.data +
                             "</datamodel><state id=\"s\"/></scxml>");
    // Has to be an ASSERT, because the lines below dereference the chart. The same holds for the
    // pointer check that follows.
    ASSERT_TRUE(chart.has_value()) << c.data << ": " << chart.error().debug_text();
    ASSERT_NE(chart->data_model.get("x"), nullptr) << c.data;
    EXPECT_EQ(*chart->data_model.get("x"), c.value) << c.data;
  }
  // Content of a send or donedata that is JSON is its value, infinite numbers included.
  EXPECT_EQ(interpret_content("[1e400]"), Value::array({Value::number(inf)}));
}

// Only arrays and objects become values. Valid JSON scalars stay text, so 42 is the string "42"
// and a quoted q keeps its quotes. Plain text is trimmed, and each run of whitespace in it becomes
// one space.
TEST(InterpretContent, ArraysAndObjectsElseCollapsedText) {
  EXPECT_EQ(interpret_content("  a\n    b  "), Value::string("a b"));
  EXPECT_EQ(interpret_content("[1,2]"), Value::array({Value::number(1), Value::number(2)}));
  EXPECT_EQ(interpret_content("{\"k\": true}"), Value::object({{"k", Value::boolean(true)}}));
  EXPECT_EQ(interpret_content("42"), Value::string("42"));
  EXPECT_EQ(interpret_content("\"q\""), Value::string("\"q\""));
}

// The result is the text of an expression, not a value. Anything but an array or object is written
// as a quoted JSON string, so 42 becomes "42" in quotes and inner quotes are escaped.
TEST(DataContentInitExpr, ArraysAndObjectsAsWrittenElseAJsonString) {
  EXPECT_EQ(data_content_init_expr(" [1, 2] "), "[1, 2]");
  EXPECT_EQ(data_content_init_expr("hello\n  world"), "\"hello world\"");
  EXPECT_EQ(data_content_init_expr("say \"hi\""), "\"say \\\"hi\\\"\"");
  EXPECT_EQ(data_content_init_expr("42"), "\"42\"");
}

// The guard a transition's cond becomes, in the typed and in the script data model.
std::string guard_of(std::string_view cond, std::string_view datamodel = "fenk-typed") {
  // The condition is pasted into the XML unescaped, so callers must write &lt; for a less-than
  // sign and &quot; for a double quote.
  std::string text = "<scxml initial=\"s\" datamodel=\"" + std::string(datamodel) +
                     "\"><state id=\"s\"><transition cond=\"" + std::string(cond) +
                     "\"/></state></scxml>";
  auto chart = parse_scxml(text);
  // A refusal is returned as text too, so one table can hold guards and errors side by side.
  if (!chart) return chart.error().debug_text();
  // State 1 is "s", the only state in the document, and `at(0)` is its only transition.
  return chart::debug_text(chart->state(chart::StateId{1})->transitions().at(0).cond);
}

TEST(GuardFromCond, LiteralDataModels) {
  struct Case {
    const char* cond;
    const char* guard;
  };
  // An operator inside quotes does not split the condition: "a == 'x != y'" compares `a` with the
  // whole quoted text. "x <= 3" is refused and not taken as a less-than with "= 3" on its right.
  // The right side of a comparison must be a literal, so "a == b" is refused.
  const Case cases[] = {
      {"", "Always"},
      {"  ", "Always"},
      {"x == 'a'", "Eq { name: \"x\", value: String(\"a\") }"},
      {"x==-1", "Eq { name: \"x\", value: Number(-1.0) }"},
      {"count != 0", "Ne { name: \"count\", value: Number(0.0) }"},
      {"n &lt; 3", "Lt { name: \"n\", value: Number(3.0) }"},
      {"n &gt; 2.5", "Gt { name: \"n\", value: Number(2.5) }"},
      {"a == 'x != y'", "Eq { name: \"a\", value: String(\"x != y\") }"},
      {"== 1", "Eq { name: \"\", value: Number(1.0) }"},
      {"flag == true", "Eq { name: \"flag\", value: Bool(true) }"},
      {"done", "Truthy { name: \"done\" }"},
      {"user.active", "Truthy { name: \"user.active\" }"},
      {"$n_1", "Truthy { name: \"$n_1\" }"},
      {"\xC3\xA9t\xC3\xA9", "Truthy { name: \"\xC3\xA9t\xC3\xA9\" }"},
      {"In('s1')", "In { state: \"s1\" }"},
      {"In(s1)", "In { state: \"s1\" }"},
      {"In( &quot;s1&quot; )", "In { state: \"s1\" }"},
      {"x &lt;= 3", "UnsupportedExpression { context: \"cond\", expr: \"x <= 3\" }"},
      {"x &gt;= 3", "UnsupportedExpression { context: \"cond\", expr: \"x >= 3\" }"},
      {"a == b", "UnsupportedExpression { context: \"cond\", expr: \"a == b\" }"},
      {"!done", "UnsupportedExpression { context: \"cond\", expr: \"!done\" }"},
      {"a b", "UnsupportedExpression { context: \"cond\", expr: \"a b\" }"},
      {"In('')", "UnsupportedExpression { context: \"cond\", expr: \"In('')\" }"},
      {"n &lt; 1e400", "Lt { name: \"n\", value: Number(inf) }"},
  };
  for (const auto& c : cases) EXPECT_EQ(guard_of(c.cond), c.guard) << c.cond;
  // The "null" data model reads a bare name in the same way as the typed one.
  EXPECT_EQ(guard_of("done", "null"), "Truthy { name: \"done\" }");
}

// The condition is kept with its outer spaces, after XML has decoded the entities, and an operator
// the literal models refuse is accepted here. A blank condition is still no condition at all, so
// it gives Always and not an empty script.
TEST(GuardFromCond, ScriptDataModelKeepsTheTextAsWritten) {
  EXPECT_EQ(guard_of(" x &lt;= 3 ", "ecmascript"), "Script { expr: \" x <= 3 \" }");
  EXPECT_EQ(guard_of(" ", "ecmascript"), "Always");
}

}  // namespace
}  // namespace fenk_statecharts::scxml_parse
