#include "fenk_common/text.h"

#include <gtest/gtest.h>

namespace {

using fenk_common::split_white_space;

TEST(SplitWhiteSpace, DropsRunsAndEnds) {
  auto pieces = split_white_space("  rm \t -rf\xc2\x85/\xe3\x80\x80x\xff  ");
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], "rm");
  EXPECT_EQ(pieces[1], "-rf");
  EXPECT_EQ(pieces[2], "/");
  EXPECT_EQ(pieces[3], "x\xff");
  EXPECT_TRUE(split_white_space(" \n ").empty());
  EXPECT_TRUE(split_white_space("").empty());
}

}  // namespace
