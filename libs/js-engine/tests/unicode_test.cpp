/*
 * Checks the Unicode tables and the lookup functions that read them. Helpers turn case mappings,
 * inverse-mapping rows and UTF-8 strings into vectors and UTF-32 strings that can be compared
 * directly. The first group of tests examines the raw tables: row counts, fixed ids, sort order,
 * contiguity, and agreement between tables that are derived from one another. The second group
 * calls the lookups with chosen code points, including values past U+10FFFF and misspelled names,
 * and in two places sweeps a whole range. The tests share no mutable state, so they can run in any
 * order.
 */
#include "unicode/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace fenk_js_engine::unicode {
namespace {

// Holds the mapping in a local so that begin() and end() come from the same object; the result is
// a vector because one code point can map to several.
std::vector<std::uint32_t> upper(std::uint32_t cp) {
  const CaseMapping m = to_upper_full(cp);
  return {m.view().begin(), m.view().end()};
}

std::vector<std::uint32_t> lower(std::uint32_t cp) {
  const CaseMapping m = to_lower_full(cp);
  return {m.view().begin(), m.view().end()};
}

// Takes the `to` side, because in the inverse tables `from` is the folded form and `to` is a code
// point that folds to it: the rows for 0x6B give 0x4B and 0x212A.
std::vector<std::uint32_t> sources(std::span<const CodePointPair> pairs) {
  std::vector<std::uint32_t> out;
  for (const auto& p : pairs) out.push_back(p.to);
  return out;
}

// UTF-8 decoding of the table strings, for order and content checks.
std::u32string decode(std::string_view s) {
  // Expects well-formed UTF-8, since the length comes from the lead byte alone and continuation
  // bytes are not checked.
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask strips the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For é, C3 A9, the lead leaves 3, and (3 << 6) | 0x29 is 0xE9.
    std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

TEST(UnicodeTables, RowCountsAreThoseOfUnicode17) {
  EXPECT_EQ(GENERAL_CATEGORY_RANGES.size(), 4144u);
  EXPECT_EQ(GENERAL_CATEGORY_NAMES.size(), 80u);
  EXPECT_EQ(SCRIPT_RANGES.size(), 984u);
  EXPECT_EQ(SCRIPT_NAMES.size(), 346u);
  EXPECT_EQ(SCRIPT_EXTENSIONS.size(), 176u);
  EXPECT_EQ(SCRIPT_EXTENSION_SETS.size(), 118u);
  EXPECT_EQ(BINARY_PROPERTY_NAMES.size(), 99u);
  EXPECT_EQ(BINARY_PROPERTY_DIRECTORY.size(), 53u);
  EXPECT_EQ(BINARY_PROPERTY_RANGES.size(), 12606u);
  // Folding and unfolding have equal counts because the second holds the same pairs turned round.
  EXPECT_EQ(SIMPLE_CASE_FOLDING.size(), 1512u);
  EXPECT_EQ(SIMPLE_CASE_UNFOLDING.size(), 1512u);

  // The six smaller lists add up to the first: 1400 + 12 + 259 + 665 + 3 + 1614 = 3953. Together
  // with the union test below, this means that no string is in two of them.
  const struct {
    const char* name;
    std::size_t size;
  } strings[] = {{"RGI_Emoji", 3953},
                 {"Basic_Emoji", 1400},
                 {"Emoji_Keycap_Sequence", 12},
                 {"RGI_Emoji_Flag_Sequence", 259},
                 {"RGI_Emoji_Modifier_Sequence", 665},
                 {"RGI_Emoji_Tag_Sequence", 3},
                 {"RGI_Emoji_ZWJ_Sequence", 1614}};
  for (const auto& s : strings) {
    auto list = string_property(s.name);
    // Must be an ASSERT, as the next line dereferences the optional.
    ASSERT_TRUE(list) << s.name;
    EXPECT_EQ(list->size(), s.size) << s.name;
  }
}

// Ids are compared with literal numbers as well as with the named constants; against the constants
// alone, a shift that moved table and constants together would go unnoticed.
TEST(UnicodeTables, IdAnchors) {
  const struct {
    const char* name;
    std::uint8_t id;
  } scripts[] = {{"Adlam", 0},
                 {"Common", 25},
                 {"Coptic", 26},
                 {"Han", 50},
                 {"Hangul", 51},
                 {"Inherited", 58},
                 {"Katakana_Or_Hiragana", 65},
                 {"Latin", 75},
                 {"Unknown", 168},
                 {"Zanabazar_Square", 175}};
  for (const auto& s : scripts) EXPECT_EQ(script_id(s.name), s.id) << s.name;
  EXPECT_EQ(script_id("Common"), SCRIPT_COMMON);
  EXPECT_EQ(script_id("Inherited"), SCRIPT_INHERITED);
  EXPECT_EQ(script_id("Latin"), SCRIPT_LATIN);
  EXPECT_EQ(script_id("Unknown"), SCRIPT_UNKNOWN);

  // The lexer's contract.
  EXPECT_EQ(binary_prop_id("ID_Start"), 32);
  EXPECT_EQ(binary_prop_id("ID_Continue"), 31);
  EXPECT_EQ(binary_prop_id("ID_Start"), PROPERTY_ID_START);
  EXPECT_EQ(binary_prop_id("ID_Continue"), PROPERTY_ID_CONTINUE);
  EXPECT_EQ(binary_prop_id("Cased"), PROPERTY_CASED);
  EXPECT_EQ(binary_prop_id("Case_Ignorable"), PROPERTY_CASE_IGNORABLE);
  EXPECT_EQ(binary_prop_id("Any"), PROPERTY_ANY);
  EXPECT_EQ(binary_prop_id("White_Space"), PROPERTY_WHITE_SPACE);
  // ASCII and XID_Start are the two ends of the id range, 0 and 52, which matches the 53 rows of
  // the directory.
  EXPECT_EQ(binary_prop_id("ASCII"), 0);
  EXPECT_EQ(binary_prop_id("XID_Start"), 52);

  // Every script long name of Unicode 17.0 is there, the four new ones included.
  for (const char* name :
       {"Beria_Erfe", "Berf", "Sidetic", "Sidt", "Tai_Yo", "Tayo", "Tolong_Siki", "Tols"})
    EXPECT_TRUE(script_id(name)) << name;
}

TEST(UnicodeTables, NameTablesAreSortedByBytesAndUnique) {
  // A strict comparison of neighbours proves order and uniqueness at once, since a repeated name
  // would not be less than itself.
  for (auto names : {GENERAL_CATEGORY_NAMES, SCRIPT_NAMES, BINARY_PROPERTY_NAMES}) {
    for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1].name, names[i].name);
  }
  // Long and short names share a value, so a set counts the distinct ids. With SCRIPT_COUNT
  // distinct values and a largest of SCRIPT_COUNT - 1, the ids run from 0 without a gap.
  std::set<std::uint32_t> scripts;
  for (const auto& n : SCRIPT_NAMES) scripts.insert(n.value);
  EXPECT_EQ(scripts.size(), SCRIPT_COUNT);
  EXPECT_EQ(*scripts.rbegin(), SCRIPT_COUNT - 1);
  std::set<std::uint32_t> properties;
  for (const auto& n : BINARY_PROPERTY_NAMES) properties.insert(n.value);
  EXPECT_EQ(properties.size(), BINARY_PROPERTY_COUNT);
}

TEST(UnicodeTables, RangeTablesKeepTheirOrder) {
  // General_Category: contiguous over the whole code space.
  std::uint32_t next = 0;
  // Each row has to start right after the previous end, which rules out both gaps and overlaps;
  // ending at 0x110000 shows that the last row reaches U+10FFFF.
  for (const auto& r : GENERAL_CATEGORY_RANGES) {
    ASSERT_EQ(r.start, next);
    ASSERT_LE(r.start, r.end);
    // A category number is also a bit position in the 32-bit masks of gc_mask; 29 is Cn, whose
    // mask is 1u << 29.
    ASSERT_LE(r.category, 29);
    next = r.end + 1;
  }
  EXPECT_EQ(next, 0x110000u);

  // Gaps are allowed here, and so are rows that touch, because neighbouring rows may carry
  // different values. Only reversed or overlapping rows fail.
  auto ascending = [](auto rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].end < rows[i].start) return false;
      if (i > 0 && rows[i].start <= rows[i - 1].end) return false;
    }
    return true;
  };
  EXPECT_TRUE(ascending(SCRIPT_RANGES));
  EXPECT_TRUE(ascending(SCRIPT_EXTENSIONS));
  // Unknown is expressed by having no row: script_of(0x0378) returns it for an unassigned code
  // point.
  for (const auto& r : SCRIPT_RANGES) EXPECT_NE(r.script, SCRIPT_UNKNOWN);

  // Binary properties: consecutive slices covering every range, each merged.
  std::uint32_t first = 0;
  for (std::uint32_t id = 0; id < BINARY_PROPERTY_COUNT; ++id) {
    // `first` is the running sum of the counts, so each slice must begin where the one before it
    // ended.
    ASSERT_EQ(BINARY_PROPERTY_DIRECTORY[id].first, first);
    auto slice = binary_ranges(id);
    EXPECT_FALSE(slice.empty()) << id;
    // Merged means at least one code point lies between two ranges: after a range ending at 0x5A,
    // a start of 0x5B fails, as both belong in one row.
    for (std::size_t i = 1; i < slice.size(); ++i)
      EXPECT_GT(slice[i].start, slice[i - 1].end + 1) << id;
    first += BINARY_PROPERTY_DIRECTORY[id].count;
  }
  // The counts must use up the whole range table, or some rows would belong to no property.
  EXPECT_EQ(first, BINARY_PROPERTY_RANGES.size());

  // Script_Extensions values: ascending ids, and each row's value differs from a lone Script.
  for (std::uint16_t s = 0; s < SCRIPT_EXTENSION_SETS.size(); ++s) {
    auto ids = script_extension_set(s);
    ASSERT_FALSE(ids.empty());
    // is_sorted accepts equal neighbours, so adjacent_find is needed to rule out duplicates.
    EXPECT_TRUE(std::ranges::is_sorted(ids) && std::ranges::adjacent_find(ids) == ids.end());
  }
  // scx_contains falls back to the Script for a code point without a row, so a row that only
  // repeated that Script would be redundant.
  for (const auto& r : SCRIPT_EXTENSIONS) {
    auto ids = script_extension_set(r.set);
    EXPECT_FALSE(ids.size() == 1 && ids[0] == script_of(r.start)) << std::hex << r.start;
  }
}

TEST(UnicodeTables, CaseTablesAreConsistent) {
  for (std::size_t i = 1; i < SIMPLE_CASE_FOLDING.size(); ++i)
    ASSERT_LT(SIMPLE_CASE_FOLDING[i - 1].from, SIMPLE_CASE_FOLDING[i].from);
  // Rebuilds the inverse independently: swap each pair, then sort by target and, within a target,
  // by source. This is the order that keeps the sources of one target adjacent and ascending, as
  // in 0x6B with 0x4B before 0x212A.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> swapped;
  for (const auto& p : SIMPLE_CASE_FOLDING) swapped.push_back({p.to, p.from});
  std::ranges::sort(swapped);
  // Has to stop on a mismatch, since the loop below indexes both tables with one counter.
  ASSERT_EQ(swapped.size(), SIMPLE_CASE_UNFOLDING.size());
  for (std::size_t i = 0; i < swapped.size(); ++i) {
    EXPECT_EQ(SIMPLE_CASE_UNFOLDING[i].from, swapped[i].first);
    EXPECT_EQ(SIMPLE_CASE_UNFOLDING[i].to, swapped[i].second);
  }
  for (auto rows : {FULL_UPPERCASE, FULL_LOWERCASE}) {
    for (std::size_t i = 1; i < rows.size(); ++i) ASSERT_LT(rows[i - 1].source, rows[i].source);
  }
}

TEST(UnicodeTables, StringPropertiesAreSortedAndRgiEmojiUnitesTheOthers) {
  std::set<std::u32string> others;
  for (const auto& p : STRING_PROPERTIES) {
    std::vector<std::u32string> decoded;
    for (auto s : p.strings) decoded.push_back(decode(s));
    for (std::size_t i = 1; i < decoded.size(); ++i)
      EXPECT_LT(decoded[i - 1], decoded[i]) << p.name;
    // Basic_Emoji, and RGI_Emoji which contains it, may hold single code points; the other lists
    // consist of sequences, so each string has two or more.
    if (p.name != "RGI_Emoji" && p.name != "Basic_Emoji") {
      for (const auto& s : decoded) EXPECT_GE(s.size(), 2u) << p.name;
    }
    if (p.name != "RGI_Emoji") others.insert(decoded.begin(), decoded.end());
  }
  std::set<std::u32string> rgi;
  const auto rgi_strings = string_property("RGI_Emoji");
  ASSERT_TRUE(rgi_strings);
  for (auto s : *rgi_strings) rgi.insert(decode(s));
  // Comparing sets ignores order and finds a string missing on either side.
  EXPECT_EQ(rgi, others);
  auto tags = *string_property("RGI_Emoji_Tag_Sequence");
  ASSERT_EQ(tags.size(), 3u);
  // England: black flag, tag letters g b e n g, cancel tag.
  EXPECT_EQ(decode(tags[0]),
            U"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F");
  // Property names match exactly: neither a change of case nor a trailing space is tolerated.
  EXPECT_FALSE(string_property("rgi_emoji").has_value());
  EXPECT_FALSE(string_property("RGI_Emoji ").has_value());
}

TEST(UnicodeLookups, GeneralCategoryRows) {
  // Seven punctuation categories occupy bits 11 to 17. The other group masks below are runs of
  // bits too: L is bits 0 to 4, Combining_Mark bits 5 to 7, and C bits 25 to 29.
  const std::uint32_t p_mask = 0x7F << 11;
  const struct {
    const char* name;
    std::uint32_t mask;
  } rows[] = {{"Lu", 0x1},
              {"Uppercase_Letter", 0x1},
              {"L", 0x1F},
              {"Letter", 0x1F},
              {"LC", 0x7},
              {"Cased_Letter", 0x7},
              {"C", 0x3E000000},
              {"Other", 0x3E000000},
              {"punct", p_mask},
              {"P", p_mask},
              {"Combining_Mark", 0xE0},
              {"cntrl", 1u << 25},
              {"digit", 1u << 8},
              {"Cn", 1u << 29}};
  for (const auto& r : rows) EXPECT_EQ(gc_mask(r.name), r.mask) << r.name;
  // No loose matching of case, spaces or hyphens, and an unknown or empty name yields nullopt
  // rather than a zero mask.
  for (const char* name : {"lu", "letter", "Uppercase Letter", "Uppercase-Letter", "", "LU"})
    EXPECT_EQ(gc_mask(name), std::nullopt) << name;

  const std::uint32_t cn = *gc_mask("Cn");
  EXPECT_TRUE(gc_matches(0x0378, cn));
  EXPECT_TRUE(gc_matches(0x10FFFF, cn));
  EXPECT_TRUE(gc_matches(0x110000, cn));  // beyond the code space: no row, Cn
  EXPECT_TRUE(gc_matches(0xE000, *gc_mask("Co")));
  EXPECT_TRUE(gc_matches(0xD800, *gc_mask("Cs")));
  EXPECT_TRUE(gc_matches('A', *gc_mask("Lu")));
  EXPECT_FALSE(gc_matches('a', *gc_mask("Lu")));
  EXPECT_TRUE(gc_matches('a', *gc_mask("L")));
  EXPECT_TRUE(gc_matches(0x01C5, *gc_mask("Lt")));  // Dž
  EXPECT_TRUE(gc_matches(0x2028, *gc_mask("Zl")));
  // An empty mask has no category bit to match, so the answer is false for any code point.
  EXPECT_FALSE(gc_matches('A', 0));
}

TEST(UnicodeLookups, ScriptRows) {
  // Four-letter codes resolve to the same id as the long name, and so do the older private-use
  // codes Qaai and Qaac.
  EXPECT_EQ(script_id("Zzzz"), SCRIPT_UNKNOWN);
  EXPECT_EQ(script_id("Qaai"), SCRIPT_INHERITED);
  EXPECT_EQ(script_id("Zinh"), SCRIPT_INHERITED);
  EXPECT_EQ(script_id("Qaac"), script_id("Coptic"));
  EXPECT_EQ(script_id("Copt"), script_id("Coptic"));
  EXPECT_EQ(script_id("Latn"), SCRIPT_LATIN);
  EXPECT_EQ(script_id("latin"), std::nullopt);
  EXPECT_EQ(script_id("Hrkt"), 65);

  EXPECT_EQ(script_of(0x0378), SCRIPT_UNKNOWN);
  EXPECT_EQ(script_of(0x00B7), SCRIPT_COMMON);
  EXPECT_EQ(script_of('A'), SCRIPT_LATIN);
  EXPECT_EQ(script_of(0x0300), SCRIPT_INHERITED);
  EXPECT_EQ(script_of(0x4E00), script_id("Han"));
  EXPECT_EQ(script_of(0x110000), SCRIPT_UNKNOWN);

  EXPECT_TRUE(scx_contains(0x00B7, SCRIPT_LATIN));
  EXPECT_FALSE(scx_contains(0x00B7, SCRIPT_COMMON));  // listed, so not just its Script
  EXPECT_TRUE(scx_contains('A', SCRIPT_LATIN));       // not listed: its Script
  EXPECT_FALSE(scx_contains('A', SCRIPT_COMMON));
  // U+0378 has neither a Script row nor an extension row, so both fallbacks apply in turn: first
  // to the Script, then to Unknown.
  EXPECT_TRUE(scx_contains(0x0378, SCRIPT_UNKNOWN));
  // U+3001 IDEOGRAPHIC COMMA is used by Han, Hangul and others.
  EXPECT_TRUE(scx_contains(0x3001, *script_id("Han")));
  EXPECT_TRUE(scx_contains(0x3001, *script_id("Hangul")));
  EXPECT_FALSE(scx_contains(0x3001, SCRIPT_LATIN));
}

TEST(UnicodeLookups, BinaryPropertyRows) {
  for (const char* name : {"space", "WSpace", "White_Space"})
    EXPECT_EQ(binary_prop_id(name), 50) << name;
  EXPECT_EQ(binary_prop_id("Any"), 3);
  EXPECT_EQ(binary_prop_id("IDS"), 32);
  EXPECT_EQ(binary_prop_id("IDC"), 31);
  for (const char* name : {"id_start", "IDStart", "ID Start", "Lu", "Script", "Hyphen", ""})
    EXPECT_EQ(binary_prop_id(name), std::nullopt) << name;

  // Id 53 is one past the last property and must answer false, not read beyond the directory.
  for (std::uint32_t cp : {0u, 0x41u, 0x10FFFFu}) EXPECT_FALSE(binary_contains(53, cp));
  // Cut down to eight bits, 0x103 would become 3, which is Any and contains 0x41. The false result
  // shows that the id is tested at full width.
  EXPECT_FALSE(binary_contains(0x100 + 3, 0x41));
  EXPECT_TRUE(binary_contains(PROPERTY_ANY, 0x10FFFF));
  EXPECT_TRUE(binary_contains(PROPERTY_ANY, 0));
  EXPECT_FALSE(binary_contains(PROPERTY_ANY, 0x110000));
  EXPECT_TRUE(binary_contains(0, 0x7F));  // ASCII
  EXPECT_FALSE(binary_contains(0, 0x80));
  // Assigned is the complement of Cn, so the private-use U+E000 counts as assigned although it has
  // no standard meaning.
  const std::uint8_t assigned = *binary_prop_id("Assigned");
  EXPECT_FALSE(binary_contains(assigned, 0x0378));
  EXPECT_TRUE(binary_contains(assigned, 0xE000));
  // White_Space keeps its own ranges: U+0085 is in it, U+FEFF is not.
  EXPECT_TRUE(binary_contains(PROPERTY_WHITE_SPACE, 0x85));
  EXPECT_FALSE(binary_contains(PROPERTY_WHITE_SPACE, 0xFEFF));
}

TEST(UnicodeLookups, IdentifierPropertiesForTheLexer) {
  const struct {
    std::uint32_t cp;
    bool start;
    bool cont;
  } rows[] = {
      {0x00E9, true, true},    // é
      {0x00B7, false, true},   // middle dot: Other_ID_Continue
      {0x0300, false, true},   // combining grave
      {0x2118, true, true},    // ℘: Other_ID_Start
      {0x200C, false, true},   // ZWNJ is ID_Continue since Unicode 15.1
      {0x00D7, false, false},  // ×
      {0x2028, false, false},  {0x1F600, false, false},
      {0x4E00, true, true},    {0x33479, true, true},  // the Unicode 17.0 end of the ideographs
      {0x3347A, false, false}, {0x0660, false, true},  // Arabic-Indic digit zero
  };
  for (const auto& r : rows) {
    EXPECT_EQ(binary_contains(PROPERTY_ID_START, r.cp), r.start) << std::hex << r.cp;
    EXPECT_EQ(binary_contains(PROPERTY_ID_CONTINUE, r.cp), r.cont) << std::hex << r.cp;
  }
  // ID_Start is within ID_Continue over the whole code space.
  for (const auto& r : binary_ranges(PROPERTY_ID_START)) {
    EXPECT_TRUE(binary_contains(PROPERTY_ID_CONTINUE, r.start) &&
                binary_contains(PROPERTY_ID_CONTINUE, r.end));
  }
}

TEST(UnicodeLookups, SimpleFoldingRows) {
  EXPECT_EQ(simple_fold(0x1E9E), 0xDFu);
  EXPECT_EQ(simple_fold(0x03C2), 0x3C3u);
  // U+0130 stays as it is, since Unicode gives it only a full folding and a Turkic one, neither of
  // which is a simple folding.
  EXPECT_EQ(simple_fold(0x0130), 0x130u);
  EXPECT_EQ(simple_fold(0x0061), 0x61u);
  EXPECT_EQ(simple_fold(0x0041), 0x61u);
  EXPECT_EQ(simple_fold(0x212A), 0x6Bu);
  EXPECT_EQ(simple_fold(0x10400), 0x10428u);
  // A value beyond the code space passes through unchanged.
  EXPECT_EQ(simple_fold(0x110000), 0x110000u);

  // The target itself is not listed among its sources, so a caller that wants the full set of
  // equivalents has to add 0x6B.
  EXPECT_EQ(sources(unfold(0x6B)), (std::vector<std::uint32_t>{0x4B, 0x212A}));
  EXPECT_EQ(sources(unfold(0x3B9)), (std::vector<std::uint32_t>{0x345, 0x399, 0x1FBE}));
  EXPECT_TRUE(unfold(0x41).empty());  // A is not a folding target
  EXPECT_TRUE(unfold(0x30).empty());

  // 0x40 and 0x5B lie just outside A to Z and have no folding, which leaves the 26 capitals.
  auto in_ascii = fold_entries_in(0x40, 0x5B);
  ASSERT_EQ(in_ascii.size(), 26u);
  EXPECT_EQ(in_ascii.front().from, 0x41u);
  EXPECT_EQ(in_ascii.back().from, 0x5Au);
  // A reversed interval gives an empty result rather than a span of negative length.
  EXPECT_TRUE(fold_entries_in(0x5B, 0x5A).empty());
  EXPECT_EQ(fold_entries_in(0, 0x10FFFF).size(), SIMPLE_CASE_FOLDING.size());
}

TEST(UnicodeLookups, FullCaseMappingRows) {
  using V = std::vector<std::uint32_t>;
  EXPECT_EQ(upper(0xDF), (V{'S', 'S'}));               // ß
  EXPECT_EQ(upper(0xFB01), (V{'F', 'I'}));             // ﬁ
  EXPECT_EQ(upper(0x0390), (V{0x399, 0x308, 0x301}));  // ΐ: three code points
  EXPECT_EQ(upper(0x0149), (V{0x2BC, 'N'}));
  EXPECT_EQ(upper('a'), (V{'A'}));
  EXPECT_EQ(upper('A'), (V{'A'}));
  // A code point without a mapping comes back as a single element, itself, so callers need no
  // separate case for it.
  EXPECT_EQ(upper(0x1F600), (V{0x1F600}));
  EXPECT_EQ(upper(0xFF), (V{0x178}));
  EXPECT_EQ(upper(0x10428), (V{0x10400}));
  EXPECT_EQ(lower(0x0130), (V{'i', 0x307}));  // İ becomes i with a combining dot
  EXPECT_EQ(lower(0x03A3), (V{0x3C3}));       // Final_Sigma is the caller's
  EXPECT_EQ(lower('A'), (V{'a'}));
  EXPECT_EQ(lower(0xDF), (V{0xDF}));
  EXPECT_EQ(lower(0x1E9E), (V{0xDF}));
  EXPECT_EQ(lower(0x212A), (V{'k'}));
}

TEST(UnicodeLookups, LegacyCanonicalRows) {
  // é and É share a form; ASCII letters meet in upper case.
  EXPECT_EQ(legacy_canonical(0xE9), 0xC9u);
  EXPECT_EQ(legacy_canonical(0xC9), 0xC9u);
  EXPECT_EQ(legacy_canonical('a'), static_cast<std::uint32_t>('A'));
  EXPECT_EQ(legacy_canonical('A'), static_cast<std::uint32_t>('A'));
  EXPECT_EQ(legacy_canonical('1'), static_cast<std::uint32_t>('1'));
  // ſ and ı would leave for ASCII; K-sign is its own upper case; ß has a two-letter one.
  for (std::uint32_t cp : {0x17Fu, 0x131u, 0x212Au, 0xDFu, 0x1E9Eu, 0x130u})
    EXPECT_EQ(legacy_canonical(cp), cp);
  EXPECT_EQ(legacy_canonical(0xB5), 0x39Cu);  // micro sign meets Greek mu
  EXPECT_EQ(legacy_canonical(0x3C2), 0x3A3u);
  EXPECT_EQ(legacy_canonical(0xFF), 0x178u);
  // Beyond U+FFFF every code point is its own form.
  EXPECT_EQ(legacy_canonical(0x10428), 0x10428u);

  // The inverse lists only code points that move. The form is left out, and so is K-sign U+212A
  // under 'K', as it keeps its own form.
  EXPECT_EQ(sources(legacy_canonical_inverse(0xC9)), (std::vector<std::uint32_t>{0xE9}));
  EXPECT_EQ(sources(legacy_canonical_inverse('K')), (std::vector<std::uint32_t>{'k'}));
  EXPECT_EQ(sources(legacy_canonical_inverse('S')), (std::vector<std::uint32_t>{'s'}));
  EXPECT_EQ(sources(legacy_canonical_inverse(0x39C)), (std::vector<std::uint32_t>{0xB5, 0x3BC}));
  EXPECT_EQ(sources(legacy_canonical_inverse(0x3A3)), (std::vector<std::uint32_t>{0x3C2, 0x3C3}));
  // é moves to É and is therefore nobody's form, which leaves it without inverse rows.
  EXPECT_TRUE(legacy_canonical_inverse(0xE9).empty());
}

// Over the whole of the BMP: forms are stable, and the inverse lists exactly the code
// points that move to each form.
TEST(UnicodeLookups, LegacyCanonicalMapAndInverseAgree) {
  std::size_t moved = 0;
  for (std::uint32_t cp = 0; cp <= 0xFFFF; ++cp) {
    const std::uint32_t form = legacy_canonical(cp);
    // A form must map to itself; otherwise comparing two characters by one application each could
    // miss a match.
    ASSERT_EQ(legacy_canonical(form), form) << std::hex << cp;
    ASSERT_LE(form, 0xFFFFu);
    // A non-ASCII code point may not move into ASCII, the rule that keeps ſ away from S.
    if (cp >= 0x80) {
      ASSERT_GE(form, 0x80u) << std::hex << cp;
    }
    if (form == cp) continue;
    ++moved;
    auto inv = sources(legacy_canonical_inverse(form));
    ASSERT_TRUE(std::ranges::find(inv, cp) != inv.end()) << std::hex << cp;
    // The form is the single upper-case mapping of the code point.
    auto u = upper(cp);
    ASSERT_EQ(u, std::vector<std::uint32_t>{form}) << std::hex << cp;
  }
  // Each moved code point was found in the inverse above, so equal counts mean that the inverse
  // has no further rows.
  EXPECT_EQ(moved, LEGACY_CANONICAL_INVERSE.size());
  EXPECT_EQ(moved, LEGACY_CANONICAL.size());
}

TEST(UnicodeLookups, JsWhiteSpaceIsExactlyTheEcmaScriptSet) {
  std::set<std::uint32_t> expected = {0x20,   0xA0,   0x1680, 0x2028, 0x2029,
                                      0x202F, 0x205F, 0x3000, 0xFEFF};
  for (std::uint32_t cp = 0x09; cp <= 0x0D; ++cp) expected.insert(cp);
  for (std::uint32_t cp = 0x2000; cp <= 0x200A; ++cp) expected.insert(cp);
  // Sweeps the whole code space; ASSERT ends at the first mismatch, so a systematic error does not
  // print a failure for each code point.
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp)
    ASSERT_EQ(is_js_white_space(cp), expected.contains(cp)) << cp;
  // U+0085 has the Unicode White_Space property but is not ECMAScript white space, while U+FEFF is
  // the reverse, so the property table cannot stand in for this function.
  EXPECT_FALSE(is_js_white_space(0x85));
  EXPECT_FALSE(is_js_white_space(0x1C));
}

}  // namespace
}  // namespace fenk_js_engine::unicode
