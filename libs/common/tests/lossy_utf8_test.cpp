#include "fenk_common/lossy_utf8.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kR = "\xEF\xBF\xBD";

TEST(LossyUtf8, ReplacesEachMaximalSubpart) {
  struct Case {
    std::string in, out;
  };
  const std::string r = kR;
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFFz", "a" + r + "z"},
      {"\xC0\xAF", r + r},  // overlong lead bytes are never valid
      {"\xE2\x82", r},      // a cut sequence is one subpart
      {"\xE2\x82z", r + "z"},
      {"\xED\xA0\x80", r + r + r},          // surrogates
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xF0\x9F\x98", r},
      {std::string("\x80\x80", 2), r + r},
  };
  for (const auto& c : cases) EXPECT_EQ(fenk_common::lossy_utf8(c.in), c.out) << c.in;
}

}  // namespace
