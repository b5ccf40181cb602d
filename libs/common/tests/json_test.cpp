/*
 * Pins down the strictness and depth limit of the JSON reader, the exact output of the compact
 * writer, and the wording used for found values.
 */
#include "fenk_common/json.h"

#include <gtest/gtest.h>

#include "fenk_common/record_reader.h"

namespace {

TEST(Json, ParseIsStrictAndBounded) {
  for (const char* bad :
       {"", " ", "{", "[1,]", "{} {}", "1 x", "{\"a\":1,}", "'a'", "nul", "\"\xff\"", "// c\n1"}) {
    EXPECT_FALSE(fenk_common::parse_json(bad).has_value()) << bad;
  }
  // The repeated "b" keeps 2, and the output order comes from sorting, not from the input.
  auto ok = fenk_common::parse_json(" {\"b\":1,\"a\":[true,null],\"b\":2} \n");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(fenk_common::compact_json(*ok), R"({"a":[true,null],"b":2})");

  const auto limit = fenk_common::kMaxJsonDepth;
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The outermost bracket counts as depth 0, so 512 levels reach depth 511 and pass, while the
  // 513th bracket meets the limit.
  EXPECT_TRUE(fenk_common::parse_json(nested(limit)).has_value());
  auto too_deep = fenk_common::parse_json(nested(limit + 1));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error(), "nesting deeper than 512");
  EXPECT_FALSE(fenk_common::parse_json(nested(1000000)).has_value());
}

TEST(Json, CompactWriterSortsAndReplacesInvalidText) {
  // Byte order puts "A" (0x41) before "z" (0x7A) before the name starting with 0xC3. The control
  // character is escaped, and valid non-ASCII text is written raw.
  nlohmann::json v = {{"z", "\x01\xff"}, {"\xc3\xa9", 1.5}, {"A", {{"b", 1}, {"a", -2}}}};
  EXPECT_EQ(fenk_common::compact_json(v),
            "{\"A\":{\"a\":-2,\"b\":1},\"z\":\"\\u0001\xef\xbf\xbd\",\"\xc3\xa9\":1.5}");
}

TEST(RecordReader, DescribesFoundValues) {
  using nlohmann::json;
  const std::pair<json, const char*> cases[] = {
      {nullptr, "null"},           {true, "boolean `true`"},      {5, "integer `5`"},
      {-5, "integer `-5`"},        {1.5, "floating point `1.5`"}, {"x\"y", R"(string "x\"y")"},
      {json::array(), "sequence"}, {json::object(), "map"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(fenk_common::describe_json(value), text);
}

}  // namespace
