/*
 * Checks the path from a property name in a regular expression to the code points it matches.
 * resolve_char_property turns a name and optional value into a CharProperty; char_property_matches
 * then tests one code point against it, while char_property_set builds the whole set, and the two
 * answers are compared. The script, script-extension and class-escape sets are checked against
 * literal ranges or against counts taken from the Unicode tables. Expected category masks, script
 * ids and property ids are written as raw numbers, so renumbering those tables means updating the
 * rows.
 */
#include "regexp/char_property.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unicode/unicode.h"

namespace fenk_js_engine::regexp {
namespace {

using class_set::CodePointSet;
using Ranges = std::vector<CodePointRange>;

// Copies into a std::vector, because the set keeps its ranges in another vector type that cannot
// be compared with a Ranges literal.
Ranges ranges_of(const CodePointSet& s) { return {s.ranges.begin(), s.ranges.end()}; }

// Flattens either outcome into one string so that a table row can state it: "Lu" gives "0 gc 1",
// that is variant index 0, kind gc, mask 1. A failure becomes "error: " and the message.
std::string resolve(std::string_view name, std::optional<std::string_view> value = std::nullopt) {
  auto p = resolve_char_property(name, value);
  if (!p) return "error: " + p.error();
  // One overload per alternative and no catch-all, so a new kind of property does not compile here
  // until it has its own text.
  struct Show {
    std::string operator()(const CharProperty::GeneralCategory& g) const {
      return "gc " + std::to_string(g.mask);
    }
    std::string operator()(const CharProperty::Script& s) const {
      return "sc " + std::to_string(s.id);
    }
    std::string operator()(const CharProperty::ScriptExtensions& s) const {
      return "scx " + std::to_string(s.id);
    }
    std::string operator()(const CharProperty::Binary& b) const {
      return "binary " + std::to_string(b.id);
    }
  };
  // The index is printed beside the kind, so reordering the alternatives of the variant fails the
  // rows even though the words stay the same.
  return std::to_string(p->value.index()) + " " + std::visit(Show{}, p->value);
}

// General categories are masks with one bit each, and a group is the union of its members: Lu is
// bit 0, LC is 7 (bits 0 to 2) and L is 31 (bits 0 to 4). Names and values are case-sensitive, so
// "lu" and "latin" fail. Errors use the long name even when the short one was written: a bad scx
// value is reported as a Script value. A binary property given a value is refused as an unknown
// name.
TEST(ResolveCharProperty, Rows) {
  const struct {
    const char* name;
    std::optional<const char*> value;
    const char* want;
  } rows[] = {
      {"Lu", {}, "0 gc 1"},
      {"L", {}, "0 gc 31"},
      {"LC", {}, "0 gc 7"},
      {"C", {}, "0 gc 1040187392"},  // 0x3E000000
      {"Other", {}, "0 gc 1040187392"},
      {"punct", {}, "0 gc 260096"},  // bits 11 to 17
      {"gc", "Lu", "0 gc 1"},
      {"General_Category", "Uppercase_Letter", "0 gc 1"},
      {"lu", {}, "error: unknown Unicode property name 'lu'"},
      {"gc", "Foo", "error: unknown General_Category value 'Foo'"},
      {"General_Category", "lu", "error: unknown General_Category value 'lu'"},
      {"Script", "Foo", "error: unknown Script value 'Foo'"},
      {"scx", "Foo", "error: unknown Script value 'Foo'"},
      {"ASCII", "Y", "error: unknown Unicode property name 'ASCII'"},
      {"Foo", "Latin", "error: unknown Unicode property name 'Foo'"},
      {"space", {}, "3 binary 50"},
      {"WSpace", {}, "3 binary 50"},
      {"White_Space", {}, "3 binary 50"},
      {"Any", {}, "3 binary 3"},
      {"ID_Start", {}, "3 binary 32"},
      {"sc", "Zzzz", "1 sc 168"},
      {"Script", "Unknown", "1 sc 168"},
      {"sc", "Qaai", "1 sc 58"},
      {"Script_Extensions", "Latin", "2 scx 75"},
      {"scx", "Latn", "2 scx 75"},
      // A lone Script value is not a property name, and values need their name.
      {"Latin", {}, "error: unknown Unicode property name 'Latin'"},
      {"Script", {}, "error: unknown Unicode property name 'Script'"},
      {"sc", "latin", "error: unknown Script value 'latin'"},
      {"", {}, "error: unknown Unicode property name ''"},
      {"RGI_Emoji", {}, "error: unknown Unicode property name 'RGI_Emoji'"},
  };
  for (const auto& r : rows) {
    std::optional<std::string_view> value;
    if (r.value) value = *r.value;
    EXPECT_EQ(resolve(r.name, value), r.want) << r.name << "=" << (r.value ? *r.value : "");
  }
}

// U+00B7 is the telling case: its own script is not Latin, but Latin is among its script
// extensions, so sc and scx must disagree on it. It may also continue an identifier but not start
// one.
TEST(CharPropertyMatches, EachKind) {
  auto prop = [](std::string_view name, std::optional<std::string_view> value = std::nullopt) {
    // Dereferenced without a test, so the names passed in must be ones that resolve.
    return *resolve_char_property(name, value);
  };
  EXPECT_TRUE(char_property_matches(prop("Lu"), 'A'));
  EXPECT_FALSE(char_property_matches(prop("Lu"), 'a'));
  EXPECT_TRUE(char_property_matches(prop("sc", "Latin"), 'A'));
  EXPECT_FALSE(char_property_matches(prop("sc", "Latin"), 0xB7));
  EXPECT_TRUE(char_property_matches(prop("scx", "Latin"), 0xB7));
  // U+0378 is unassigned, and code points without a script belong to Unknown.
  EXPECT_TRUE(char_property_matches(prop("sc", "Unknown"), 0x378));
  EXPECT_TRUE(char_property_matches(prop("ID_Continue"), 0xB7));
  EXPECT_FALSE(char_property_matches(prop("ID_Start"), 0xB7));
}

// The sets agree with the per-code-point tests of the same property, member by member
// over the planes that hold characters.
TEST(CharPropertySet, AgreesWithTheMatcherTest) {
  // Includes properties made up largely of unassigned code points (Cn, Unknown, C) and
  // Katakana_Or_Hiragana, which no code point has as its script.
  const std::pair<const char*, std::optional<const char*>> props[] = {
      {"L", {}},          {"Cn", {}},
      {"C", {}},          {"sc", "Latin"},
      {"sc", "Unknown"},  {"sc", "Han"},
      {"scx", "Latin"},   {"scx", "Han"},
      {"scx", "Unknown"}, {"scx", "Katakana_Or_Hiragana"},
      {"ID_Start", {}},   {"Assigned", {}},
      {"Any", {}},        {"sc", "Beria_Erfe"},
  };
  for (const auto& [name, value] : props) {
    std::optional<std::string_view> v;
    if (value) v = *value;
    const CharProperty p = *resolve_char_property(name, v);
    const CodePointSet set = char_property_set(p);
    // Each code point below 0x40000 is tested, then one in 97 to keep the loop short. Counting on
    // from 0x40000, the last one sampled is 0x10FFEF, so the end of the range needs the separate
    // check after the loop.
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x40000 ? 1 : 97)) {
      ASSERT_EQ(set.contains(cp), char_property_matches(p, cp)) << name << " " << std::hex << cp;
    }
    ASSERT_EQ(set.contains(0x10FFFF), char_property_matches(p, 0x10FFFF)) << name;
  }
}

TEST(ScriptSet, ScriptsPartitionTheCodeSpace) {
  std::uint64_t total = 0;
  // The counter is wider than the uint8_t id, so it can reach the count and end the loop even if
  // there were 256 scripts.
  for (std::uint32_t id = 0; id < unicode::SCRIPT_COUNT; ++id) {
    for (const auto& r : script_set(static_cast<std::uint8_t>(id)).ranges)
      total += r.end - r.start + 1;
  }
  // 0x110000 is the number of code points from 0 to 0x10FFFF. The sum gets there because the
  // Unknown set takes in the code points that have no script.
  EXPECT_EQ(total, 0x110000u);
  const CodePointSet unknown = script_set(unicode::SCRIPT_UNKNOWN);
  EXPECT_TRUE(unknown.contains(0x378));
  EXPECT_TRUE(unknown.contains(0x10FFFF));
  EXPECT_TRUE(unknown.contains(0xE000));  // private use has no script
  EXPECT_FALSE(unknown.contains('A'));
  // A valid script value with no members: the name resolves, but the set is empty.
  EXPECT_TRUE(script_set(*unicode::script_id("Katakana_Or_Hiragana")).empty());
  EXPECT_EQ(ranges_of(script_set(*unicode::script_id("Latin"))).front(),
            (CodePointRange{'A', 'Z'}));
}

TEST(ScriptExtensionRanges, CollectsTheRowsThatHoldTheScript) {
  const Ranges latin = [] {
    auto r = script_extension_ranges(unicode::SCRIPT_LATIN);
    return Ranges(r.begin(), r.end());
  }();
  ASSERT_FALSE(latin.empty());
  EXPECT_TRUE(std::ranges::find(latin, CodePointRange{0xB7, 0xB7}) != latin.end());
  // Strictly above the previous end means ascending and disjoint; touching ranges are allowed,
  // since neighbouring rows may carry different script lists.
  for (std::size_t i = 1; i < latin.size(); ++i) EXPECT_GT(latin[i].start, latin[i - 1].end);
  for (const auto& r : latin) EXPECT_TRUE(unicode::scx_contains(r.start, unicode::SCRIPT_LATIN));
  // Every row belongs to the collection of each script in its value.
  std::size_t rows = 0;
  for (std::uint32_t id = 0; id < unicode::SCRIPT_COUNT; ++id)
    rows += script_extension_ranges(static_cast<std::uint8_t>(id)).size();
  // Counts the same pairs from the other side: a row whose value lists three scripts adds three
  // here, and must turn up in three collections above.
  std::size_t expected = 0;
  for (const auto& r : unicode::SCRIPT_EXTENSIONS)
    expected += unicode::script_extension_set(r.set).size();
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(script_extension_ranges(unicode::SCRIPT_UNKNOWN).empty());
}

TEST(ClassEscapeSet, BaseSetsAndComplements) {
  const Ranges digits = {{'0', '9'}};
  const Ranges word = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
  // The white-space set is ECMAScript's: U+FEFF in, U+0085 out.
  const Ranges space = {{0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
                        {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
                        {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
  EXPECT_EQ(ranges_of(*class_escape_set(ESCAPE_DIGIT, false)), digits);
  EXPECT_EQ(ranges_of(*class_escape_set(ESCAPE_WORD, false)), word);
  EXPECT_EQ(ranges_of(*class_escape_set(ESCAPE_SPACE, false)), space);
  EXPECT_EQ(ranges_of(*class_escape_set(ESCAPE_SPACE, true)), space);
  EXPECT_EQ(ranges_of(*class_escape_set(ESCAPE_DIGIT, true)), digits);
  for (std::uint8_t kind : {ESCAPE_NOT_DIGIT, ESCAPE_NOT_WORD, ESCAPE_NOT_SPACE}) {
    for (bool fold : {false, true}) {
      // Each negated escape is numbered one above its base, hence kind - 1. With folding on, the
      // complement is taken of the folded set, not folded afterwards.
      EXPECT_EQ(*class_escape_set(kind, fold),
                CodePointSet::complement(*class_escape_set(kind - 1, fold)));
    }
  }
  const CodePointSet not_space = *class_escape_set(ESCAPE_NOT_SPACE, false);
  EXPECT_TRUE(not_space.contains(0x85));
  EXPECT_FALSE(not_space.contains(0xFEFF));

  // Folded \w: the capitals leave, because the subject is folded before the lookup.
  const CodePointSet folded_word = *class_escape_set(ESCAPE_WORD, true);
  EXPECT_EQ(ranges_of(folded_word), (Ranges{{'0', '9'}, {'_', '_'}, {'a', 'z'}}));
  const CodePointSet folded_not_word = *class_escape_set(ESCAPE_NOT_WORD, true);
  // U+017F folds to s and U+212A to k, so under folding they count as word characters and \W must
  // reject them, just as it rejects A.
  for (std::uint32_t subject : {std::uint32_t{'A'}, std::uint32_t{0x17F}, std::uint32_t{0x212A}})
    EXPECT_FALSE(folded_not_word.contains(unicode::simple_fold(subject))) << std::hex << subject;
  EXPECT_TRUE(folded_not_word.contains(unicode::simple_fold('-')));

  // An unknown kind must come back as an error; an empty set would quietly match nothing.
  auto bad = class_escape_set(6, false);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "internal error: unknown class escape kind 6");
}

}  // namespace
}  // namespace fenk_js_engine::regexp
