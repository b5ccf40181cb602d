/*
 * Pins down how the text helpers treat white space and case: trimming and splitting follow Unicode
 * White_Space in UTF-8 text, while lower-casing changes ASCII letters alone.
 */
#include "fenk_common/text.h"

#include <gtest/gtest.h>

namespace {

using fenk_common::ascii_lower;
using fenk_common::split_white_space;
using fenk_common::trim_white_space;

TEST(TrimWhiteSpace, StripsUnicodeWhiteSpaceAtBothEnds) {
  // Some literals are split after a hex escape, which would otherwise take in a following hex
  // digit such as the a of "a b".
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  ops \n", "ops"},
      {"\xc2\xa0"
       "a b"
       "\xe3\x80\x80",
       "a b"},  // no-break space, ideographic space
      {"\xe2\x80\x8b"
       "x",
       "\xe2\x80\x8b"
       "x"},                                 // zero-width space is not White_Space
      {"\xff  x \xff", "\xff  x \xff"},      // malformed bytes stay
      {" \xe2\x80\xa8x\xe2\x80\xa9 ", "x"},  // line and paragraph separators
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(SplitWhiteSpace, DropsRunsAndEnds) {
  auto pieces = split_white_space("  rm \t -rf\xc2\x85/  ");
  // Ends the test on a wrong count, since the indexing below needs three pieces.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "rm");
  EXPECT_EQ(pieces[1], "-rf");
  EXPECT_EQ(pieces[2], "/");
  EXPECT_TRUE(split_white_space(" \n ").empty());
}

TEST(AsciiLower, FoldsOnlyAtoZ) { EXPECT_EQ(ascii_lower("GuArD \xc3\x84Z"), "guard \xc3\x84z"); }

}  // namespace
