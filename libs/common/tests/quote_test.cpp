/*
 * Checks the quoted form against exact texts and the UTF-8 validator against one sample of each
 * kind of malformed sequence.
 */
#include "fenk_common/quote.h"

#include <gtest/gtest.h>

#include "fenk_common/utf8.h"

namespace {

TEST(Quoted, EscapesAsTheDiagnosticsShowThem) {
  // The NUL case passes its length because a plain literal would end at the NUL. Bytes CC 81
  // decode to U+0301, a combining mark, hence the hex escape after the plain "e".
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"it's", R"("it's")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"t\tr\rn\n", R"("t\tr\rn\n")"},
      {std::string("nul\0x", 5), R"("nul\0x")"},
      {"\x1b[31m", R"("\u{1b}[31m")"},
      {"\x7f", R"("\u{7f}")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"e\xcc\x81", R"("e\u{301}")"},
      {"\xe2\x80\xae", R"("\u{202e}")"},
      {"\xff", "\"\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(fenk_common::quoted(c.in), c.out) << c.in;
}

TEST(Utf8, RejectsMalformedSequences) {
  EXPECT_TRUE(fenk_common::is_valid_utf8("h\xc3\xa9llo \xf0\x9f\x98\x80"));
  EXPECT_FALSE(fenk_common::is_valid_utf8("\xc0\xaf"));          // overlong
  // These bytes decode to 0xD800, the first surrogate.
  EXPECT_FALSE(fenk_common::is_valid_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(fenk_common::is_valid_utf8("\xf4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(fenk_common::is_valid_utf8("\xe2\x82"));          // truncated
}

}  // namespace
