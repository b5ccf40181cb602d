#include "fenk_common/unicode.h"

#include <gtest/gtest.h>

#include "fenk_common/quote.h"
#include "fenk_common/text.h"
#include "fenk_common/utf8.h"

namespace {

TEST(Unicode, PrintableFollowsTheGeneralCategories) {
  const std::pair<char32_t, bool> cases[] = {
      {0x20, true},    {0x41, true},    {0x7E, true},      {0x1F, false},    // Cc
      {0x7F, false},   {0x9F, false},   {0xA0, false},     {0x3000, false},  // Zs
      {0xAD, false},   {0x200B, false}, {0x202E, false},   {0xFEFF, false},  // Cf
      {0x2028, false}, {0x2029, false}, {0xD800, false},   {0xE000, false},  // Zl Zp Cs Co
      {0x378, false},  {0xFFFF, false}, {0x10FFFF, false},                   // Cn
      {0xE9, true},    {0x301, true},   {0x4E2D, true},    {0x1F600, true},
      {0x1FAE9, true}, {0xFFFD, true},
  };
  for (auto [cp, printable] : cases)
    EXPECT_EQ(fenk_common::is_printable(cp), printable) << static_cast<uint32_t>(cp);
}

TEST(Unicode, GraphemeExtendAndWhiteSpace) {
  for (char32_t cp : {0x300, 0x36F, 0x200C, 0xFE0F, 0xE0020, 0x1D165}) {
    EXPECT_TRUE(fenk_common::is_grapheme_extend(cp)) << static_cast<uint32_t>(cp);
  }
  for (char32_t cp : {0x41, 0x200D, 0x20})
    EXPECT_FALSE(fenk_common::is_grapheme_extend(cp)) << static_cast<uint32_t>(cp);

  // Both ends of the runs 0x9 to 0xD and 0x2000 to 0x200A are listed; the next loop tries their
  // neighbours 0x8, 0xE and 0x200B.
  for (char32_t cp : {0x9, 0xD, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                      0x205F, 0x3000}) {
    EXPECT_TRUE(fenk_common::is_white_space(cp)) << static_cast<uint32_t>(cp);
  }
  for (char32_t cp : {0x8, 0xE, 0x200B, 0xFEFF, 0x180E, 0x41}) {
    EXPECT_FALSE(fenk_common::is_white_space(cp)) << static_cast<uint32_t>(cp);
  }
}

TEST(Unicode, QuotedUsesTheTables) {
  const std::pair<const char*, const char*> cases[] = {
      {"no\xc2\xa0"
       "break",
       R"("no\u{a0}break")"},
      {"\xe3\x80\x80", R"("\u{3000}")"},
      {"\xf0\x9f\x98\x80 ok", "\"\xf0\x9f\x98\x80 ok\""},
      {"\xef\xb8\x8f", R"("\u{fe0f}")"},
      {"\xcd\xb8", R"("\u{378}")"},
      {"\xee\x80\x80", R"("\u{e000}")"},
      {"\xe2\x80\xa8", R"("\u{2028}")"},
      {"\xf4\x8f\xbf\xbf", R"("\u{10ffff}")"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(fenk_common::quoted(in), out) << in;
}

TEST(Utf8, DecodeAndAppend) {
  std::string text = "a\xc3\xa9\xf0\x9f\x98\x80\xff\xe2\x82";
  std::u32string decoded;
  // There is no increment because the decoder advances i itself. Each of the three bad bytes, 0xFF
  // and the cut-off 0xE2 0x82, yields its own U+FFFD.
  for (size_t i = 0; i < text.size();) decoded += fenk_common::decode_utf8_at(text, i);
  EXPECT_EQ(decoded, std::u32string(U"a\u00e9\U0001F600\uFFFD\uFFFD\uFFFD"));

  std::string out;
  // The surrogate 0xD800 and 0x110000, one past the last code point, are each written as U+FFFD,
  // the bytes EF BF BD.
  for (char32_t cp : {0x41, 0xE9, 0x20AC, 0x1F600, 0xD800, 0x110000}) {
    fenk_common::append_utf8(out, cp);
  }
  EXPECT_EQ(out, "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
