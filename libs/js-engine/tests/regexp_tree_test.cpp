// The pattern tree: shapes the parser builds, group bookkeeping, escapes, and the legacy
// rewrite of named references into literal text.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "regexp_test_util.h"

namespace {

using namespace regexp_test;

// Space is left out of the quoted range, since it would be hard to see in a tree; it prints as
// U+0020.
std::string show_cp(uint32_t c) {
  if (c >= 0x21 && c < 0x7F) return fmt::format("'{}'", static_cast<char>(c));
  return fmt::format("U+{:04X}", c);
}

uint32_t property_value(const CharProperty& p) {
  if (auto* gc = std::get_if<CharProperty::GeneralCategory>(&p.value)) return gc->mask;
  if (auto* sc = std::get_if<CharProperty::Script>(&p.value)) return sc->id;
  if (auto* scx = std::get_if<CharProperty::ScriptExtensions>(&p.value)) return scx->id;
  // The last alternative is fetched with std::get, which throws if the variant ever holds a kind
  // not handled above.
  return std::get<CharProperty::Binary>(p.value).id;
}

// Prints a node and, by recursion, everything below it as one line, so that a whole tree can be
// compared as a string. Sequences and alternations go through children(); nodes that wrap a single
// node go through body().
std::string show(const ReNode& n) {
  auto list = [&](const char* name) {
    std::string out = std::string(name) + "(";
    for (size_t i = 0; i < n.children().size(); ++i) {
      if (i > 0) out += ",";
      out += show(n.children()[i]);
    }
    return out + ")";
  };
  switch (n.kind()) {
    case ReNodeKind::Sequence:
      return list("Seq");
    case ReNodeKind::Alternation:
      return list("Alt");
    case ReNodeKind::Char:
      return show_cp(n.value);
    case ReNodeKind::Dot:
      return "Dot";
    case ReNodeKind::Class: {
      const ReCharClass& c = n.char_class();
      // Members print grouped by kind, not in source order: singles, ranges, escapes, then
      // properties. That is why [a-cx] shows 'x' before 'a'-'c'.
      std::string out = c.negated ? "Class^(" : "Class(";
      std::string sep;
      // exchange hands back the old separator and leaves a space behind, so the first member
      // printed, of whatever kind, gets no leading space.
      for (char32_t s : c.singles) out += std::exchange(sep, " ") + show_cp(s);
      for (const auto& r : c.ranges)
        out += std::exchange(sep, " ") + show_cp(r.start) + "-" + show_cp(r.end);
      // The enumerator's integer value indexes this string, so the letters must stay in the order
      // in which ClassEscape declares its values.
      for (ClassEscape e : c.escapes) out += std::exchange(sep, " ") + "\\" + "dDwWsS"[int(e)];
      // A property prints as its variant index and numeric value, such as \p1:25 for alternative 1
      // holding 25.
      for (const PropertyTest& p : c.properties)
        out += std::exchange(sep, " ") + (p.negated ? "\\P" : "\\p") +
               std::to_string(p.property.value.index()) + ":" +
               std::to_string(property_value(p.property));
      return out + ")";
    }
    case ReNodeKind::ClassSetStrings: {
      const ClassSetStrings& s = n.class_set();
      std::string out = "Set(";
      std::string sep;
      for (const auto& r : s.ranges)
        out += std::exchange(sep, " ") +
               (r.start == r.end ? show_cp(r.start) : show_cp(r.start) + "-" + show_cp(r.end));
      for (const auto& str : s.strings)
        out += std::exchange(sep, " ") + "\"" + utf8_of(std::u32string_view(str)) + "\"";
      if (s.has_empty) out += std::exchange(sep, " ") + "\"\"";
      return out + ")";
    }
    case ReNodeKind::Quantifier:
      // value is the minimum, and flag means greedy, so a{2,}? prints as Q{2,inf}?('a').
      return fmt::format("Q{{{},{}}}{}({})", n.value, n.has_max ? std::to_string(n.max) : "inf",
                         n.flag ? "" : "?", show(n.body()));
    case ReNodeKind::Capture:
      return fmt::format("Cap{}{}({})", n.value,
                         n.has_name() ? "<" + utf8_of(std::u32string_view(n.name())) + ">" : "",
                         show(n.body()));
    case ReNodeKind::Group:
      return "Grp(" + show(n.body()) + ")";
    case ReNodeKind::ModifierGroup:
      // The modifier sets print as bit masks: (?i-ms:.) gives Mod+1-6, with i as 1 and m and s
      // together as 6.
      return fmt::format("Mod+{}-{}({})", n.added, n.removed, show(n.body()));
    case ReNodeKind::Start:
      return "^";
    case ReNodeKind::End:
      return "$";
    case ReNodeKind::WordBoundary:
      return "\\b";
    case ReNodeKind::NotWordBoundary:
      return "\\B";
    case ReNodeKind::Lookahead:
      // Here flag means a positive assertion, unlike in a quantifier, where it means greedy.
      return (n.flag ? "LA=(" : "LA!(") + show(n.body()) + ")";
    case ReNodeKind::Lookbehind:
      return (n.flag ? "LB=(" : "LB!(") + show(n.body()) + ")";
    case ReNodeKind::Backref:
      return fmt::format("Ref{}", n.value);
    case ReNodeKind::NamedBackref:
      return "Ref<" + utf8_of(std::u32string_view(n.name())) + ">";
    case ReNodeKind::Empty:
      return "Empty";
  }
  // Reached only for a kind the switch does not list.
  return "?";
}

// A compile error comes back as text, so one table can hold both trees and failures.
std::string tree(std::string_view pattern, std::string_view flags = "") {
  auto re = CompiledRegExp::compile(pattern, flags);
  if (!re) return "error: " + re.error();
  return show(re->root);
}

struct Row {
  const char* pattern;
  const char* flags;
  const char* tree;
};

TEST(RegExpTree, Shapes) {
  // Counts and reference numbers too large for 32 bits stop at 4294967295. A brace that does not
  // form a full quantifier is literal text, as in a{,5}. Outside a class, an octal escape needs a
  // leading zero and takes at most three digits with it: \0377 is \037, or U+001F, and then a 7,
  // while \377 is a reference. Inside a class there are no references, so \12 is U+000A.
  const Row rows[] = {
      {"", "", "Empty"},
      {"a|", "", "Alt('a',Empty)"},
      {"()", "", "Cap1(Empty)"},
      {"ab", "", "Seq('a','b')"},
      {"a{99999999999}", "", "Q{4294967295,4294967295}('a')"},
      {"a{2,}?", "", "Q{2,inf}?('a')"},
      {"a{,5}", "", "Seq('a','{',',','5','}')"},
      {"a{2", "", "Seq('a','{','2')"},
      {"{2}", "", "Seq('{','2','}')"},
      {"x{2,3", "", "Seq('x','{','2',',','3')"},
      {"(?<=a)*", "", "Q{0,inf}(LB=('a'))"},
      {"(?=a)?", "", "error: nothing to repeat before '?'"},
      {"(?i-ms:.)", "", "Mod+1-6(Dot)"},
      {"^\\b\\B$", "", "Seq(^,\\b,\\B,$)"},
      {"(?<!a)(?!b)", "", "Seq(LB!('a'),LA!('b'))"},
      {"\\8", "", "Ref8"},
      {"\\18", "", "Ref18"},
      {"\\99999999999", "", "Ref4294967295"},
      {"\\012", "", "U+000A"},
      {"\\08", "", "Seq(U+0000,'8')"},
      {"\\0", "u", "U+0000"},
      {"\\0377", "", "Seq(U+001F,'7')"},
      {"\\377", "", "Ref377"},
      {"\\cJ\\cj", "", "Seq(U+000A,U+000A)"},
      {"\\u{1F600}", "", "U+1F600"},
      {"\\u{1F600}", "v", "U+1F600"},
      {"\\uD83D\\uDE00", "", "U+1F600"},
      {"\\uD83D\\u{DE00}", "u", "U+1F600"},
      {"\\uD800", "", "U+FFFD"},
      {"\\uDC00", "u", "U+FFFD"},
      {"\\uD800\\u0041", "", "Seq(U+FFFD,'A')"},
      {"\\uD800\\u12", "", "error: invalid hexadecimal escape in regular expression"},
      {"\\a\\k\\p{Lu}", "", "Seq('a','k','p','{','L','u','}')"},
      {"\\$\\/", "u", "Seq('$','/')"},
      {"[a-]", "", "Class('a' '-')"},
      {"[-a]", "", "Class('-' 'a')"},
      {"[a-\\d]", "", "Class('a' '-' \\d)"},
      {"[\\d-a]", "", "Class('-' 'a' \\d)"},
      {"[\\d-a]", "u", "Class('-' 'a' \\d)"},
      {"[^\\b\\-\\12\\8]", "", "Class^(U+0008 '-' U+000A '8')"},
      {"[\\b\\-]", "u", "Class(U+0008 '-')"},
      {"[]", "", "Class()"},
      {"[^]", "", "Class^()"},
      {"[a-cx]", "", "Class('x' 'a'-'c')"},
      {"\\W", "", "Class(\\W)"},
  };
  // Two surrogate escapes join into one code point: D83D and DE00 give 0x10000 + 0x3D * 0x400 +
  // 0x200 = 0x1F600. An unpaired one becomes U+FFFD.
  for (const Row& r : rows)
    EXPECT_EQ(tree(r.pattern, r.flags), r.tree) << r.pattern << "/" << r.flags;
}

TEST(RegExpTree, GroupsAndNames) {
  auto re = CompiledRegExp::compile("", "");
  ASSERT_TRUE(re.has_value());
  EXPECT_EQ(re->capture_count, 0u);
  EXPECT_TRUE(re->group_names.empty());
  EXPECT_EQ(re->source, "");

  re = CompiledRegExp::compile("(a)(?<x>b)(c)", "g");
  ASSERT_TRUE(re.has_value());
  EXPECT_EQ(re->capture_count, 3u);
  ASSERT_EQ(re->group_names.size(), 1u);
  EXPECT_EQ(re->group_names[0].name, "x");
  // Named and unnamed groups share one numbering by opening parenthesis, so x is group 2 although
  // it is the first name listed.
  EXPECT_EQ(re->group_names[0].index, 2u);
  EXPECT_EQ(re->source, "(a)(?<x>b)(c)");
  EXPECT_TRUE(re->flags.global);

  // A name may repeat when its groups lie in different alternatives. Each keeps its own entry and
  // number, so a lookup by name has to consider both.
  re = CompiledRegExp::compile("(?<a>x)|(?<a>y)", "");
  ASSERT_TRUE(re.has_value());
  ASSERT_EQ(re->group_names.size(), 2u);
  EXPECT_EQ(re->group_names[0].name, "a");
  EXPECT_EQ(re->group_names[0].index, 1u);
  EXPECT_EQ(re->group_names[1].name, "a");
  EXPECT_EQ(re->group_names[1].index, 2u);

  re = CompiledRegExp::compile("(?<$>a)(?<_x>b)(?<a\\u0062>c)(?<\\u{61}>d)", "u");
  ASSERT_TRUE(re.has_value());
  ASSERT_EQ(re->group_names.size(), 4u);
  EXPECT_EQ(re->group_names[0].name, "$");
  EXPECT_EQ(re->group_names[1].name, "_x");
  EXPECT_EQ(re->group_names[2].name, "ab");
  EXPECT_EQ(re->group_names[3].name, "a");
  EXPECT_EQ(show(re->root.children()[2]), "Cap3<ab>('c')");
}

// Legacy patterns without named groups read \k<name> as the text it spells.
TEST(RegExpTree, LegacyNamedReferencesBecomeText) {
  EXPECT_EQ(tree("\\k<a>"), "Seq('k','<','a','>')");
  // The quantifier binds to the last character of the spelled-out text, not to the whole of it.
  EXPECT_EQ(tree("\\k<a>+"), "Seq('k','<','a',Q{1,inf}('>'))");
  // The text replaces the reference as a nested Seq in its old place, with the lazy {2} moved onto
  // the final '>'.
  EXPECT_EQ(tree("x\\k<a\\u0062>{2}?"), "Seq('x',Seq('k','<','a','b',Q{2,2}?('>')))");
  EXPECT_EQ(tree("(?:\\k<a>)"), "Grp(Seq('k','<','a','>'))");
  EXPECT_EQ(tree("\\k<1>"), "Seq('k','<','1','>')");
  EXPECT_EQ(tree("\\k"), "'k'");
  // One named group anywhere, even after the reference, keeps \k<a> a real reference, so the
  // choice cannot be made until the whole pattern has been seen.
  EXPECT_EQ(tree("\\k<a>(?<a>x)"), "Seq(Ref<a>,Cap1<a>('x'))");
  // The matcher agrees with the tree: k<a followed by two '>' is five code points.
  EXPECT_EQ(describe("\\k<a>{2}", "", "k<a>>"), "0..5|k<a>>");
}

}  // namespace
