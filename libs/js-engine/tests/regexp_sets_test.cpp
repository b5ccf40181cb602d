// v-mode class sets as the parser evaluates them, and property escapes in every mode.
#include <gtest/gtest.h>

#include <string>

#include "regexp_test_util.h"
#include "unicode/unicode.h"

namespace {

using namespace regexp_test;

// The ClassSetStrings node of a v-mode pattern that is one class.
const ClassSetStrings* set_of(const CompiledRegExp& re) {
  // Null unless the class is the root node, so a class inside a group must be reached through
  // body(). The pointer aims into re.root and is valid only as long as re.
  if (re.root.kind() != ReNodeKind::ClassSetStrings) return nullptr;
  return &re.root.class_set();
}

// Range ends are inclusive. Strings and has_empty are not consulted, so a member of several code
// points never shows up here.
bool has(const ClassSetStrings& s, uint32_t c) {
  for (const auto& r : s.ranges)
    if (r.start <= c && c <= r.end) return true;
  return false;
}

// Counts code points in the ranges alone: a-z gives 122 - 97 + 1 = 26. Overlapping ranges would
// count twice, so an exact total also shows that they are disjoint.
size_t count(const ClassSetStrings& s) {
  size_t n = 0;
  for (const auto& r : s.ranges) n += r.end - r.start + 1;
  return n;
}

std::vector<std::string> strings(const ClassSetStrings& s) {
  std::vector<std::string> out;
  for (const auto& str : s.strings) out.push_back(utf8_of(std::u32string_view(str)));
  return out;
}

CompiledRegExp compiled(std::string_view pattern, std::string_view flags) {
  auto re = CompiledRegExp::compile(pattern, flags);
  // EXPECT, since the ASSERT macros need a function that returns void.
  EXPECT_TRUE(re.has_value()) << pattern << ": " << (re ? "" : re.error());
  return std::move(*re);
}

TEST(RegExpSets, AlgebraFromThePartsRows) {
  auto consonants = compiled("[[a-z]--[aeiou]]", "v");
  ASSERT_NE(set_of(consonants), nullptr);
  EXPECT_EQ(count(*set_of(consonants)), 21u);
  EXPECT_TRUE(has(*set_of(consonants), 'b'));
  EXPECT_FALSE(has(*set_of(consonants), 'e'));

  auto digits = compiled("[\\w&&\\d]", "v");
  EXPECT_EQ(count(*set_of(digits)), 10u);
  EXPECT_TRUE(has(*set_of(digits), '0') && has(*set_of(digits), '9'));

  // U+00C9 is an uppercase letter and goes; U+4E2D is a letter without case and stays.
  auto lower = compiled("[\\p{L}--\\p{Lu}]", "v");
  EXPECT_FALSE(has(*set_of(lower), 'A'));
  EXPECT_FALSE(has(*set_of(lower), 0x00C9));
  EXPECT_TRUE(has(*set_of(lower), 'a'));
  EXPECT_TRUE(has(*set_of(lower), 0x4E2D));

  // The parser splits the alternatives by length: one code point goes into the ranges, the empty
  // one sets has_empty, and longer ones stay strings.
  auto q = compiled("[\\q{abc|d|}]", "v");
  EXPECT_EQ(strings(*set_of(q)), std::vector<std::string>{"abc"});
  EXPECT_EQ(count(*set_of(q)), 1u);
  EXPECT_TRUE(has(*set_of(q), 'd'));
  EXPECT_TRUE(set_of(q)->has_empty);

  // Longer strings come first, so the longest alternative is tried before its own prefixes; equal
  // lengths are in code point order, which puts abc before xyz despite the source order. The
  // single b is in the ranges.
  auto order = compiled("[\\q{ab|xyz|b|cd|abc}]", "v");
  EXPECT_EQ(strings(*set_of(order)), (std::vector<std::string>{"abc", "xyz", "ab", "cd"}));

  // [e-f] holds the single code points e and f, so it cannot remove the two-character string ef;
  // \q{cd} does remove its equal.
  auto minus = compiled("[[\\q{ab|cd|ef}]--\\q{cd}--[e-f]]", "v");
  EXPECT_EQ(strings(*set_of(minus)), (std::vector<std::string>{"ab", "ef"}));
  // Each part is intersected with its own kind: cd among the strings, the empty string on both
  // sides, and a through \w.
  auto both = compiled("[[\\q{ab|cd|}a]&&[\\q{cd|}\\w]]", "v");
  EXPECT_EQ(strings(*set_of(both)), std::vector<std::string>{"cd"});
  EXPECT_TRUE(set_of(both)->has_empty);
  EXPECT_TRUE(has(*set_of(both), 'a'));

  EXPECT_EQ(count(*set_of(compiled("[]", "v"))), 0u);
  EXPECT_EQ(count(*set_of(compiled("[^]", "v"))), 0x110000u);
  // \q{a} is a single code point, so the class may be negated: 0x110000 - 1 = 0x10FFFF members
  // remain.
  auto not_a = compiled("[^\\q{a}]", "v");
  EXPECT_EQ(count(*set_of(not_a)), 0x10FFFFu);
  EXPECT_FALSE(has(*set_of(not_a), 'a'));
}

TEST(RegExpSets, FoldingUnderIgnoreCase) {
  // The set stores folded forms, so A is absent although the pattern spells it; a subject A is
  // folded to a before the lookup.
  auto upper = compiled("[A-Z]", "vi");
  EXPECT_EQ(count(*set_of(upper)), 26u);
  EXPECT_TRUE(has(*set_of(upper), 'a'));
  EXPECT_FALSE(has(*set_of(upper), 'A'));
  auto one = compiled("[A]", "vi");
  EXPECT_EQ(count(*set_of(one)), 1u);
  EXPECT_TRUE(has(*set_of(one), 'a'));
  // The complement is taken over all code points, not just folded ones, so A remains a member. It
  // does no harm, because a subject A arrives as a, which is excluded.
  auto not_a = compiled("[^a]", "vi");
  EXPECT_EQ(count(*set_of(not_a)), 0x10FFFFu);
  EXPECT_FALSE(has(*set_of(not_a), 'a'));
  EXPECT_TRUE(has(*set_of(not_a), 'A'));
  auto q = compiled("[\\q{AbC|K}]", "vi");
  EXPECT_EQ(strings(*set_of(q)), std::vector<std::string>{"abc"});
  EXPECT_TRUE(has(*set_of(q), 'k'));
  // The root here is the modifier group, hence body(). With i switched off inside it, the set
  // keeps its uppercase letters unfolded.
  auto off = compiled("(?-i:[A-Z])", "vi");
  EXPECT_TRUE(has(off.root.body().class_set(), 'A'));
  // Folded sets meet folded subject code points.
  EXPECT_EQ(describe("[^a]", "vi", "A"), "none");
  EXPECT_EQ(describe("[A-Z]+", "vi", "aKſ"), "0..3|aKſ");
  EXPECT_EQ(describe("\\W", "vi", "ſ"), "none");
  EXPECT_EQ(describe("[\\q{AbC}]", "vi", "aBc"), "0..3|aBc");
  EXPECT_EQ(describe("(?-i:[A-Z])", "vi", "a"), "none");
}

TEST(RegExpSets, PropertiesOfStrings) {
  auto zwj = compiled("\\p{RGI_Emoji_ZWJ_Sequence}", "v");
  ASSERT_NE(set_of(zwj), nullptr);
  EXPECT_EQ(count(*set_of(zwj)), 0u);
  // This total depends on the Unicode emoji data in use and can change when that data is updated.
  EXPECT_EQ(set_of(zwj)->strings.size(), 1614u);
  EXPECT_EQ(compile_message("[^\\p{RGI_Emoji_ZWJ_Sequence}]", "v"),
            "a negated character class cannot contain strings (§22.2.1)");
  EXPECT_EQ(compile_message("\\P{RGI_Emoji_ZWJ_Sequence}", "v"),
            "'\\P{RGI_Emoji_ZWJ_Sequence}' is invalid: a property of strings cannot be "
            "complemented");
  EXPECT_EQ(compile_message("\\p{RGI_Emoji_ZWJ_Sequence=x}", "v"),
            "unknown Unicode property name 'RGI_Emoji_ZWJ_Sequence'");
  EXPECT_EQ(compile_message("\\p{RGI_Emoji}", "u"), "unknown Unicode property name 'RGI_Emoji'");
  auto emoji = compiled("\\p{RGI_Emoji}", "v");
  EXPECT_GT(count(*set_of(emoji)), 1000u);
  // A flag is two regional indicators; the emoji matches as one string.
  EXPECT_EQ(describe("^\\p{RGI_Emoji}$", "v", "🇫🇷"), "0..2|🇫🇷");
  EXPECT_EQ(describe("^\\p{RGI_Emoji_Flag_Sequence}", "v", "🇫🇷x"), "0..2|🇫🇷");
  EXPECT_EQ(describe("\\p{Emoji_Keycap_Sequence}", "v", "1️⃣"), "0..3|1️⃣");
  // Only the strings that begin with the subject's code point are tried: a scan over
  // 2,000 ideographs to one emoji stays within a few steps per position.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "中";
  text += "👍🏽";
  // Positions are code points, so the emoji and its skin tone modifier span 2000..2002. The budget
  // of 20,000 steps allows about ten per position, and the final true selects search() instead of
  // exec_at().
  EXPECT_EQ(describe("\\p{RGI_Emoji}", "v", text, 0, 20'000, kDefaultStackLimit, true),
            "2000..2002|👍🏽");
  // The lookbehind has to match the two-code-point string backwards from position 2.
  EXPECT_EQ(describe("(?<=\\p{RGI_Emoji})x", "v", "👍🏽x", 2), "2..3|x");
}

TEST(RegExpSets, PropertyEscapes) {
  // Names are case-sensitive, so lu fails where Lu works, and a bad scx value is reported as a
  // Script value. A property may not end a range, but before a hyphen it leaves the hyphen
  // literal.
  const struct {
    const char* pattern;
    const char* flags;
    const char* message;
  } rows[] = {
      {"\\p{Lu}\\p{L}\\p{LC}\\p{C}\\p{punct}", "u", "ok"},
      {"\\p{gc=Lu}\\p{General_Category=Uppercase_Letter}", "u", "ok"},
      {"\\p{lu}", "u", "unknown Unicode property name 'lu'"},
      {"\\p{gc=Foo}", "u", "unknown General_Category value 'Foo'"},
      {"\\p{Script=Foo}", "u", "unknown Script value 'Foo'"},
      {"[\\p{scx=Foo}]", "v", "unknown Script value 'Foo'"},
      {"\\p{ASCII=Y}", "u", "unknown Unicode property name 'ASCII'"},
      {"\\p{space}\\p{WSpace}\\p{White_Space}\\p{Any}", "v", "ok"},
      {"\\p{sc=Zzzz}\\p{Script=Unknown}\\p{sc=Qaai}", "u", "ok"},
      {"[a-\\p{L}]", "u", "invalid character-class range"},
      {"[\\p{L}-a]", "u", "ok"},
  };
  for (const auto& r : rows) EXPECT_EQ(compile_message(r.pattern, r.flags), r.message) << r.pattern;

  // Under ui, \P{Lu} matches é because the complement is taken before folding, while [^\p{Lu}]
  // negates after folding and finds é excluded. In v mode \P{Ll} also complements after folding,
  // so a fails. Without u or v, \p is a plain p and the braces are literal text.
  const struct {
    const char* pattern;
    const char* flags;
    const char* subject;
    const char* expected;
  } matches[] = {
      {"\\p{Lu}+", "u", "ÉA", "0..2|ÉA"},
      {"\\p{Lu}", "u", "é", "none"},
      {"\\p{Lu}", "ui", "é", "0..1|é"},
      {"\\P{Lu}", "ui", "é", "0..1|é"},
      {"[^\\p{Lu}]", "ui", "é", "none"},
      {"\\p{Script=Greek}+", "u", "αβγ", "0..3|αβγ"},
      {"\\p{sc=Latin}", "u", "·", "none"},
      {"\\p{scx=Latin}", "u", "·", "0..1|·"},
      {"[\\p{scx=Latin}]", "v", "·", "0..1|·"},
      {"\\p{Cn}", "u", "\u0378", "0..1|\u0378"},
      {"\\p{Cn}", "u", "a", "none"},
      {"\\p{Cn}", "u", "\U0010FFFF", "0..1|\U0010FFFF"},
      {"\\p{ID_Start}\\p{ID_Continue}*", "u", "é1x", "0..3|é1x"},
      {"\\p{White_Space}", "v", "\u0085", "0..1|\u0085"},
      {"\\p{Lu}", "", "p{Lu}", "0..5|p{Lu}"},
      {"[\\p{Ll}&&\\p{sc=Greek}]", "vi", "Σ", "0..1|Σ"},
      {"\\P{Ll}", "vi", "a", "none"},
  };
  for (const auto& m : matches)
    EXPECT_EQ(describe(m.pattern, m.flags, m.subject), m.expected)
        << "/" << m.pattern << "/" << m.flags << " on " << m.subject;
}

// Ruling 5 (legacy i compares non-unicode canonical forms) and ruling 6 (\s is ECMAScript
// white space), with the u-mode folding rows beside them.
TEST(RegExpSets, CaseAndWhiteSpaceRulings) {
  // Legacy i compares uppercase forms but never maps a non-ASCII character to an ASCII one, so ſ
  // does not meet S, nor U+212A k. It also ignores uppercase forms of several characters, as for
  // ß. The u and v modes use simple case folding, where these pairs do match. That reaches \w and
  // \b too: in aſ there is no boundary after a under ui, but there is one under i.
  const struct {
    const char* pattern;
    const char* flags;
    const char* subject;
    const char* expected;
  } rows[] = {
      {"é", "i", "É", "0..1|É"},
      {"[é]", "i", "É", "0..1|É"},
      {"[à-ÿ]", "i", "É", "0..1|É"},
      {"ſ", "i", "s", "none"},
      {"ſ", "i", "S", "none"},
      {"s", "i", "ſ", "none"},
      {"[a-z]", "i", "ſ", "none"},
      {"[a-z]", "i", "\u212A", "none"},
      {"[a-z]", "i", "K", "0..1|K"},
      {"k", "i", "\u212A", "none"},
      {"\\u212A", "i", "k", "none"},
      {"k", "ui", "\u212A", "0..1|\u212A"},
      {"é", "ui", "É", "0..1|É"},
      {"ſ", "ui", "S", "0..1|S"},
      {"[a-z]", "ui", "ſ", "0..1|ſ"},
      {"[^a-z]", "ui", "\u212A", "none"},
      {"µ", "i", "Μ", "0..1|Μ"},
      {"ß", "i", "ẞ", "none"},
      {"ß", "ui", "ẞ", "0..1|ẞ"},
      {"(é)\\1", "i", "éÉ", "0..2|éÉ|é"},
      {"\\w", "ui", "ſ", "0..1|ſ"},
      {"\\W", "ui", "ſ", "none"},
      {"\\W", "i", "ſ", "0..1|ſ"},
      {"a\\b", "ui", "aſ", "none"},
      {"a\\b", "i", "aſ", "0..1|a"},
      {"\\s", "", "\uFEFF", "0..1|\uFEFF"},
      {"\\s", "", "\u0085", "none"},
      {"\\S", "", "\u0085", "0..1|\u0085"},
      {"[\\s]", "u", "\u3000", "0..1|\u3000"},
      {"[\\s]", "v", "\u0085", "none"},
      {"\\s", "vi", "\uFEFF", "0..1|\uFEFF"},
  };
  // The \s rows differ from \p{White_Space} at two points: U+FEFF belongs to \s, and U+0085 does
  // not.
  for (const auto& r : rows)
    EXPECT_EQ(describe(r.pattern, r.flags, r.subject), r.expected)
        << "/" << r.pattern << "/" << r.flags << " on " << r.subject;
}

}  // namespace
