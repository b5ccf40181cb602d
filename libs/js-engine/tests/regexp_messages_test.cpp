// Compile errors: (pattern, flags) -> the exact message, for every message the flags,
// the pattern parser and the class parser give, and the nesting limit.
#include <gtest/gtest.h>

#include <string>

#include "regexp_test_util.h"

namespace {

using regexp_test::compile_message;

// Compiles patterns that are mostly malformed and compares the resulting message, character by
// character, with the expected text. Rows go through check to compile_message, which gives "ok"
// when compilation succeeds, so accepted neighbours of an error sit in the same tables and mark
// where it begins. The tables follow the stages that can refuse a pattern: flags, references, the
// pattern parser and the class parser. The last test builds deep patterns with nested to find the
// exact depth at which compilation is refused.
struct Row {
  const char* pattern;
  const char* flags;
  // The full message, or "ok" for a pattern that must compile. A change of wording anywhere in the
  // compiler has to be repeated here.
  const char* message;
};

// A wrong row is reported with its pattern and flags, and the remaining rows still run.
void check(const Row* rows, size_t count) {
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(compile_message(rows[i].pattern, rows[i].flags), rows[i].message)
        << "/" << rows[i].pattern << "/" << rows[i].flags;
}

TEST(RegExpMessages, Flags) {
  // The rows also fix which error wins. "(" with "gx" reports the flag, so flags are checked
  // before the pattern is parsed. "uvx" reports the unknown x rather than the clash of u and v, so
  // the clash is looked at only after the letters have been read. The flag é is reported as a
  // whole character, not as its first UTF-8 byte.
  const Row rows[] = {
      {"a", "", "ok"},
      {"a", "dgimsyv", "ok"},
      {"a", "dgimsuy", "ok"},
      {"a", "gx", "Invalid regular expression flag 'x'"},
      {"(", "gx", "Invalid regular expression flag 'x'"},
      {"a", "G", "Invalid regular expression flag 'G'"},
      {"a", "gé", "Invalid regular expression flag 'é'"},
      {"a", "uvx", "Invalid regular expression flag 'x'"},
      {"a", "gig", "Duplicate regular expression flag 'g'"},
      {"a", "gg", "Duplicate regular expression flag 'g'"},
      {"a", "uv", "Invalid regular expression flags: 'u' and 'v' are mutually exclusive"},
      {"a", "vu", "Invalid regular expression flags: 'u' and 'v' are mutually exclusive"},
  };
  check(rows, std::size(rows));
  auto flags = fenk_js_engine::regexp::ReFlags::parse("ygd");
  ASSERT_TRUE(flags.has_value());
  // The canonical form is alphabetical whatever the input order, so "ygd" becomes "dgy".
  EXPECT_EQ(flags->canonical(), "dgy");
  EXPECT_EQ(fenk_js_engine::regexp::ReFlags::parse("yvsmigd")->canonical(), "dgimsvy");
  EXPECT_EQ(fenk_js_engine::regexp::ReFlags::parse("")->canonical(), "");
  // No flags must equal a default-constructed value, so the defaults of ReFlags have to mean that
  // everything is off.
  EXPECT_EQ(*fenk_js_engine::regexp::ReFlags::parse(""), fenk_js_engine::regexp::ReFlags{});
}

TEST(RegExpMessages, PatternAndReferences) {
  // References are judged against the whole pattern, not just the part already read: \k<a> before
  // its group and \2 before two groups are both accepted. Without u or v, \k is literal text as
  // long as the pattern has no named group; once one exists, \k<1> is a malformed reference and
  // \k<b> needs a group named b. A number above the group count, such as \2 with one group, is
  // refused only under u or v.
  const Row rows[] = {
      {")", "", "Unexpected ')' in regular expression"},
      {"a)b", "", "Unexpected ')' in regular expression"},
      {"\\k<1>(?<x>.)", "", "invalid named backreference in regular expression"},
      {"\\k<1>", "", "ok"},
      {"\\k<a>(?<a>x)", "", "ok"},
      {"\\k<b>(?<a>x)", "", "there is no capture group named 'b' in this regular expression"},
      {"\\k<a>", "u", "there is no capture group named 'a' in this regular expression"},
      {"\\k<a>", "", "ok"},
      {"\\1", "u", "invalid backreference '\\1' in a unicode regular expression"},
      {"(a)\\2", "v", "invalid backreference '\\2' in a unicode regular expression"},
      {"\\2(a)(b)", "u", "ok"},
      {"\\1", "", "ok"},
      {"\\8", "", "ok"},
      {"(a)\\2", "", "ok"},
  };
  check(rows, std::size(rows));
}

// Two kinds of row are easy to confuse. An unknown letter straight after "(?" is an unsupported
// group, but after a valid modifier, as in (?ix:a), it is an invalid modifier. Group names may
// repeat only in alternatives that cannot both take part: (?<a>x)|(?<a>y) compiles, while
// (?:(?<a>x)|y)(?<a>z) does not, since x and z can match together.
TEST(RegExpMessages, ParserMessages) {
  const Row rows[] = {
      {"(a", "", "unterminated group in regular expression"},
      {"(?:a", "", "unterminated group in regular expression"},
      {"(?=a", "", "unterminated group in regular expression"},
      {"(?<=a", "", "unterminated group in regular expression"},
      {"(?<a>a", "", "unterminated group in regular expression"},
      {"(?i:a", "", "unterminated group in regular expression"},
      {"(?x:a)", "", "unsupported group modifier in regular expression"},
      {"a(?", "", "unsupported group modifier in regular expression"},
      {"a**", "", "nothing to repeat before '*'"},
      {"*a", "", "nothing to repeat before '*'"},
      {"^*", "", "nothing to repeat before '*'"},
      {"(?=a)*", "", "nothing to repeat before '*'"},
      {"\\b+", "", "nothing to repeat before '+'"},
      {"a{1}?+", "", "nothing to repeat before '+'"},
      {"(?<=a)*", "", "ok"},
      {"]", "u", "lone ']' is invalid in a unicode regular expression"},
      {"{", "v", "lone '{' is invalid in a unicode regular expression"},
      {"a}", "u", "lone '}' is invalid in a unicode regular expression"},
      {"a{,5}", "u", "lone '{' is invalid in a unicode regular expression"},
      {"a{,5}", "", "ok"},
      {"{2}", "", "ok"},
      {"a{2,1}", "", "numbers out of order in {} quantifier"},
      {"\\", "", "trailing '\\' in regular expression"},
      {"\\012", "u", "invalid '\\0' escape in a unicode regular expression"},
      {"\\012", "", "ok"},
      {"\\c1", "", "invalid '\\c' control escape in regular expression"},
      {"\\c", "", "invalid '\\c' control escape in regular expression"},
      {"\\k", "u", "invalid '\\k' escape in a unicode regular expression"},
      {"\\x1", "", "invalid hexadecimal escape in regular expression"},
      {"\\u12", "", "invalid hexadecimal escape in regular expression"},
      {"\\u{}", "", "invalid '\\u{}' escape in regular expression"},
      {"\\u{12", "u", "invalid '\\u{}' escape in regular expression"},
      {"\\u{g}", "", "invalid '\\u{}' escape in regular expression"},
      {"\\u{110000}", "", "code point out of range in regular expression"},
      {"\\u{0000000000041}", "u", "ok"},
      {"\\a", "u", "invalid escape '\\a' in a unicode regular expression"},
      {"\\-", "u", "invalid escape '\\-' in a unicode regular expression"},
      {"\\a", "", "ok"},
      {"(?<a>x)(?<a>y)", "", "duplicate capture group name 'a'"},
      {"(?:(?<a>x)|y)(?<a>z)", "", "duplicate capture group name 'a'"},
      {"(?<a>(?<a>x))", "", "duplicate capture group name 'a'"},
      {"(?<a>x)|(?:(?<a>y))", "", "ok"},
      {"(?<a>x)|(?<a>y)", "", "ok"},
      {"(?:(?<a>x)|(?<a>y))(?<a>z)", "", "duplicate capture group name 'a'"},
      {"(?<a", "", "unterminated capture group name in regular expression"},
      {"(?<a\\x62>a)", "", "invalid escape in a capture group name (only '\\u' is allowed)"},
      {"(?<>a)", "", "empty capture group name in regular expression"},
      {"(?<1a>a)", "", "invalid character '1' in a capture group name"},
      {"(?<a-b>a)", "", "invalid character '-' in a capture group name"},
      {"(?<$>a)(?<_x>b)(?<a\\u0062>c)", "", "ok"},
      {"(?ii:a)", "", "duplicate regular expression modifier 'i'"},
      {"(?ix:a)", "", "invalid regular expression modifier"},
      {"(?i-m-s:a)", "", "invalid regular expression modifier"},
      {"(?i", "", "invalid regular expression modifier"},
      {"(?i-i:a)", "", "a regular expression modifier may not be both added and removed"},
      {"(?-:a)", "", "a regular expression modifiers group needs a modifier"},
  };
  check(rows, std::size(rows));
}

// The same class can give different results by mode. [a-\d] compiles without flags but is an
// invalid range under u and v, and [\8] is accepted without flags while u and v refuse it with
// different wording. A final hyphen, as in [a-], is refused under v. Without u or v, \p{Lu} is not
// read as a property escape, so it gives no property error.
TEST(RegExpMessages, ClassMessages) {
  // Under v, the first operator fixes the chain: after && neither -- nor a plain hyphen may
  // follow. An operand is a single item, so the range in [a-z&&b] has to be nested. Only doubled
  // punctuators are reserved, which is why a&! passes inside \q while !! does not. Negation is
  // judged from the shape of the operands: [^\q{a}] has one character and passes, intersecting
  // with a removes the strings, but subtracting \q{ab} from itself is still refused.
  const Row rows[] = {
      {"[", "", "unterminated character class"},
      {"[a", "u", "unterminated character class"},
      {"[a", "v", "unterminated character class"},
      {"[[a]", "v", "unterminated character class"},
      {"[\\", "", "trailing '\\' in character class"},
      {"[\\", "v", "trailing '\\' in character class"},
      {"[z-a]", "", "range out of order in character class"},
      {"[z-a]", "v", "range out of order in character class"},
      {"[a-\\d]", "", "ok"},
      {"[\\d-a]", "u", "ok"},
      {"[a-\\d]", "u", "invalid character-class range"},
      {"[a-\\d]", "v", "invalid character-class range"},
      {"[\\12]", "u", "octal escapes are invalid in a unicode character class"},
      {"[\\01]", "u", "octal escapes are invalid in a unicode character class"},
      {"[\\c1]", "", "invalid '\\c' control escape in character class"},
      {"[\\c1]", "v", "invalid '\\c' control escape in character class"},
      {"[\\8]", "u", "invalid class escape '\\8' in a unicode regular expression"},
      {"[\\8]", "", "ok"},
      {"[\\-]", "u", "ok"},
      {"[\\8]", "v", "invalid class escape '\\8' in a 'v'-mode regular expression"},
      {"[\\a]", "v", "invalid class escape '\\a' in a 'v'-mode regular expression"},
      {"[\\01]", "v", "invalid class escape '\\0' in a 'v'-mode regular expression"},
      {"[\\x1]", "", "invalid hexadecimal escape in regular expression"},
      {"\\p", "u", "expected '{' after '\\p' in a unicode regular expression"},
      {"\\Px", "v", "expected '{' after '\\p' in a unicode regular expression"},
      {"\\p{L", "u", "invalid '\\p{…}' property escape"},
      {"[\\p{}]", "u", "invalid '\\p{…}' property escape"},
      {"\\p{L=a-b}", "v", "invalid '\\p{…}' property escape"},
      {"\\p{Lu}", "", "ok"},
      {"[a-z&&b]", "v",
       "class set operators cannot be mixed with other elements — nest the operand in […] "
       "instead"},
      {"[ab&&c]", "v",
       "class set operators cannot be mixed with other elements — nest the operand in […] "
       "instead"},
      {"[a&&b--c]", "v", "expected '&&' or ']' in the character-class operator chain"},
      {"[a&&b-c]", "v", "expected '&&' or ']' in the character-class operator chain"},
      {"[a--b&c]", "v", "expected '--' or ']' in the character-class operator chain"},
      {"[a&&&b]", "v", "'&&&' is invalid in a character class — escape the '&'"},
      {"[&&a]", "v", "'&&' must be escaped in a 'v'-mode character class"},
      {"[a!!]", "v", "'!!' must be escaped in a 'v'-mode character class"},
      {"[a(]", "v", "'(' must be escaped in a 'v'-mode character class"},
      {"[a-]", "v", "'-' must be escaped in a 'v'-mode character class"},
      {"[a&&]]", "v", "']' must be escaped in a 'v'-mode character class"},
      {"[\\q]", "v", "expected '{' after '\\q' in a 'v'-mode character class"},
      {"[\\q{a", "v", "unterminated '\\q{…}' string disjunction"},
      {"[\\q{a(}]", "v", "'(' must be escaped in a 'v'-mode character class"},
      {"[\\q{a!!}]", "v", "'!!' must be escaped in a 'v'-mode character class"},
      {"[\\q{a&!}]", "v", "ok"},
      {"[^\\q{ab}]", "v", "a negated character class cannot contain strings (§22.2.1)"},
      {"[^\\q{}]", "v", "a negated character class cannot contain strings (§22.2.1)"},
      {"[^\\q{a}]", "v", "ok"},
      {"[^[\\q{ab}]]", "v", "a negated character class cannot contain strings (§22.2.1)"},
      {"[^[\\q{ab}]--\\q{ab}]", "v", "a negated character class cannot contain strings (§22.2.1)"},
      {"[^[\\q{ab}]&&a]", "v", "ok"},
  };
  check(rows, std::size(rows));
}

// Puts a single "a" inside the given number of pairs, so nested(2, "(", ")") is "((a))". The "a"
// sits at levels times the length of open, which the limit test relies on to replace it. With zero
// levels the result is just "a".
std::string nested(size_t levels, const char* open, const char* close) {
  std::string out;
  for (size_t i = 0; i < levels; ++i) out += open;
  out += "a";
  for (size_t i = 0; i < levels; ++i) out += close;
  return out;
}

TEST(RegExpMessages, NestingLimit) {
  const std::string too_deep = "regular expression pattern is too deeply nested";
  // The boundary is tested from both sides: 299 levels compile and 300 do not. Lookaheads and
  // v-mode classes must stop at the same depth as plain groups.
  EXPECT_EQ(compile_message(nested(299, "(", ")"), ""), "ok");
  EXPECT_EQ(compile_message(nested(300, "(", ")"), ""), too_deep);
  EXPECT_EQ(compile_message(nested(299, "(?:", ")"), "u"), "ok");
  EXPECT_EQ(compile_message(nested(300, "(?=", ")"), "v"), too_deep);
  EXPECT_EQ(compile_message(nested(299, "[", "]"), "v"), "ok");
  EXPECT_EQ(compile_message(nested(300, "[", "]"), "v"), too_deep);
  // Groups and v-mode classes share the limit.
  EXPECT_EQ(compile_message(nested(150, "(", ")").replace(150, 1, nested(149, "[", "]")), "v"),
            "ok");
  // Index 150 is the "a" inside 150 opening parentheses, and it is replaced by nested classes.
  // With 149 classes the total is 299 and compiles; with 150 it is 300 and fails. Separate
  // counters would accept both, as neither kind alone goes beyond 150.
  EXPECT_EQ(compile_message(nested(150, "(", ")").replace(150, 1, nested(150, "[", "]")), "v"),
            too_deep);
}

}  // namespace
