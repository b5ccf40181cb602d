/*
 * Gives malformed JSON to read_json and compares the whole error text, so a message carries a
 * line, a column and a kind while the input's own words stay out of it.
 */
#include "base/json_error_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadJson, ErrorsNamePlaceAndKindButNeverTheText) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"a" sekrit})",
       "parse error at line 1, column 6: syntax error while parsing object separator - invalid "
       "literal; expected ':'"},
      {R"({"a":"sekrit)",
       "parse error at line 1, column 13: syntax error while parsing value - invalid string: "
       "missing closing quote"},
      {R"({"a":1}})",
       "parse error at line 1, column 8: syntax error while parsing value - unexpected '}'; "
       "expected end of input"},
      {std::string(600, '['), "nesting deeper than 512"},
  };
  for (const auto& c : cases) {
    auto got = tarv::read_json(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error(), c.error);
  }
  // Keys dump in sorted order, so a precedes b though the input has them reversed, and blanks
  // around the document are accepted.
  EXPECT_EQ(tarv::read_json(R"( {"b":1,"a":[true]} )")->dump(), R"({"a":[true],"b":1})");
}

}  // namespace
