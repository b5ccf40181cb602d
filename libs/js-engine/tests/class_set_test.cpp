/*
 * Checks the algebra on sets of code points kept as sorted inclusive ranges, and two filters on
 * lists of strings. set_of builds its input through from_unsorted and so gets normalised ranges,
 * while raw stores ranges exactly as written. Literal rows fix the edge cases first; seeded random
 * rounds then compare each operation with a plain membership test. Union, complement and case
 * folding must return normalised ranges, whereas intersect may leave touching ones apart.
 */
#include "unicode/class_set.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "unicode/unicode.h"

namespace fenk_js_engine::class_set {
namespace {

using Ranges = std::vector<CodePointRange>;
// Far above the last code point, 0x10FFFF; here end + 1 would wrap to 0, which is what the merging
// rows probe.
constexpr std::uint32_t kMaxU32 = 0xFFFFFFFF;

// Ranges may come in any order, overlapping or reversed, since from_unsorted sorts and merges
// them.
CodePointSet set_of(Ranges ranges) {
  return CodePointSet::from_unsorted(
      std::pmr::vector<CodePointRange>(ranges.begin(), ranges.end()));
}

// The ranges as written, without normalising (for the intersect rows).
CodePointSet raw(Ranges ranges) {
  // Bypasses from_unsorted, so the caller must list the ranges in ascending order.
  CodePointSet s;
  s.ranges.assign(ranges.begin(), ranges.end());
  return s;
}

Ranges ranges_of(const CodePointSet& s) { return {s.ranges.begin(), s.ranges.end()}; }

// Normalised: ascending, start <= end, no two ranges overlapping or touching.
bool normalised(const CodePointSet& s) {
  for (std::size_t i = 0; i < s.ranges.size(); ++i) {
    if (s.ranges[i].end < s.ranges[i].start) return false;
    // Touching counts as a failure too: after {1, 2} a start of 3 is not above 2 + 1. The sets
    // passed in end at 0x10FFFF at most, so the addition does not wrap.
    if (i > 0 && s.ranges[i].start <= s.ranges[i - 1].end + 1) return false;
  }
  return true;
}

TEST(CodePointSet, FromUnsortedDropsReversedAndMergesTouchingAndOverlapping) {
  // {5, 3} is dropped. In sorted order {10, 20} takes in {15, 25} to reach 25, then {21, 30} to
  // reach 30; {1, 4} stays apart because 5 to 9 are missing.
  EXPECT_EQ(ranges_of(set_of({{5, 3}, {10, 20}, {1, 4}, {21, 30}, {15, 25}})),
            (Ranges{{1, 4}, {10, 30}}));
  // A range reaching the largest u32 absorbs what follows without wrapping.
  EXPECT_EQ(ranges_of(set_of({{0, kMaxU32}, {5, 6}})), (Ranges{{0, kMaxU32}}));
  // 7 and 8 touch and merge although they were not given side by side, while the range at the very
  // top stays separate.
  EXPECT_EQ(ranges_of(set_of({{7, 7}, {kMaxU32, kMaxU32}, {8, 9}})),
            (Ranges{{7, 9}, {kMaxU32, kMaxU32}}));
  EXPECT_TRUE(set_of({}).empty());
}

TEST(CodePointSet, RangeRows) {
  // A start above the end gives the empty set, not an error.
  EXPECT_TRUE(CodePointSet::range(0x61, 0x60).empty());
  EXPECT_EQ(ranges_of(CodePointSet::range(0x61, 0x61)), (Ranges{{0x61, 0x61}}));
}

TEST(CodePointSet, ComplementRows) {
  // The complement is taken within 0 to 0x10FFFF, so the empty set and the full range turn into
  // each other.
  EXPECT_EQ(ranges_of(CodePointSet::complement(CodePointSet{})), (Ranges{{0, 0x10FFFF}}));
  EXPECT_TRUE(CodePointSet::complement(CodePointSet::range(0, 0x10FFFF)).empty());
  EXPECT_EQ(ranges_of(CodePointSet::complement(CodePointSet::range(0x41, 0x5A))),
            (Ranges{{0, 0x40}, {0x5B, 0x10FFFF}}));
  // Touching ranges from intersect complement correctly.
  EXPECT_EQ(ranges_of(CodePointSet::complement(raw({{1, 2}, {3, 5}}))),
            (Ranges{{0, 0}, {6, 0x10FFFF}}));
}

// The result holds the same members as {1, 5} but as two ranges, so code that compares ranges must
// not expect a merged form from intersect.
TEST(CodePointSet, IntersectLeavesTouchingRangesUnmerged) {
  EXPECT_EQ(ranges_of(CodePointSet::intersect(CodePointSet::range(1, 5), raw({{1, 2}, {3, 5}}))),
            (Ranges{{1, 2}, {3, 5}}));
  EXPECT_TRUE(CodePointSet::intersect(CodePointSet{}, CodePointSet::range(1, 5)).empty());
  EXPECT_TRUE(CodePointSet::intersect(CodePointSet::range(1, 5), CodePointSet{}).empty());
}

// Folding maps one code point to one code point: U+1E9E goes to U+00DF, not to "ss". Members that
// are already folded stay, and images that coincide are merged.
TEST(CodePointSet, CaseFoldRows) {
  const struct {
    Ranges in;
    Ranges out;
  } rows[] = {
      {{{0x41, 0x5A}}, {{0x61, 0x7A}}},
      {{{0x61, 0x7A}}, {{0x61, 0x7A}}},
      {{{0x212A, 0x212A}}, {{0x6B, 0x6B}}},
      {{{0x1E9E, 0x1E9E}}, {{0xDF, 0xDF}}},
      // Digits and underscore have no folding; the letters fold onto a..z.
      {{{0x30, 0x39}, {0x41, 0x5A}, {0x5F, 0x5F}, {0x61, 0x7A}},
       {{0x30, 0x39}, {0x5F, 0x5F}, {0x61, 0x7A}}},
      // Greek capital sigma and final sigma both fold to U+03C3.
      {{{0x3A3, 0x3A3}, {0x3C2, 0x3C2}}, {{0x3C3, 0x3C3}}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ranges_of(CodePointSet::case_fold(set_of(row.in))), row.out);
  }
}

// Probes both ends of each range and the neighbours just outside, where a wrong comparison in the
// search would show; 0x110000 lies past the last code point.
TEST(CodePointSet, ContainsAtRangeEdges) {
  const CodePointSet s = set_of({{0x10, 0x20}, {0x30, 0x30}, {0x10FFFF, 0x10FFFF}});
  for (std::uint32_t cp : {0x10u, 0x15u, 0x20u, 0x30u, 0x10FFFFu})
    EXPECT_TRUE(s.contains(cp)) << cp;
  for (std::uint32_t cp : {0u, 0xFu, 0x21u, 0x2Fu, 0x31u, 0x10FFFEu, 0x110000u})
    EXPECT_FALSE(s.contains(cp)) << cp;
  EXPECT_FALSE(CodePointSet{}.contains(0));
}

// Seeded random sets over a small window of the universe, checked member by member
// against a plain bit model; the top of the universe is sampled too.
TEST(CodePointSet, OperationsAgreeWithAMembershipModel) {
  // The fixed seed makes a failing round repeatable with the same standard library; the
  // distributions may draw differently in another one.
  std::mt19937 rng(20240611);
  constexpr std::uint32_t kWindow = 600;
  auto random_ranges = [&] {
    Ranges r;
    const int n = std::uniform_int_distribution<int>(0, 8)(rng);
    for (int i = 0; i < n; ++i) {
      std::uint32_t a = std::uniform_int_distribution<std::uint32_t>(0, kWindow - 1)(rng);
      // Starts go up to 599 and lengths add up to 60, so no range ends above 659. The loop below
      // runs to 679 and thus also covers code points outside all the ranges.
      std::uint32_t b = a + std::uniform_int_distribution<std::uint32_t>(0, 60)(rng);
      if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) std::swap(a, b);  // reversed: dropped
      r.push_back({a, std::min(b, 0x10FFFFu)});
    }
    return r;
  };
  // Works on the raw input, not on the set. A reversed range matches nothing here either, which
  // agrees with from_unsorted dropping it.
  auto model = [](const Ranges& r, std::uint32_t cp) {
    for (const auto& x : r)
      if (x.start <= cp && cp <= x.end) return true;
    return false;
  };
  for (int round = 0; round < 400; ++round) {
    const Ranges ra = random_ranges();
    const Ranges rb = random_ranges();
    const CodePointSet a = set_of(ra);
    const CodePointSet b = set_of(rb);
    const CodePointSet u = CodePointSet::union_(a, b);
    const CodePointSet i = CodePointSet::intersect(a, b);
    const CodePointSet c = CodePointSet::complement(a);
    // The intersection is not held to this form, as intersect does not promise to merge touching
    // ranges.
    ASSERT_TRUE(normalised(a));
    ASSERT_TRUE(normalised(u));
    ASSERT_TRUE(normalised(c));
    for (std::uint32_t cp = 0; cp < kWindow + 80; ++cp) {
      const bool in_a = model(ra, cp);
      const bool in_b = model(rb, cp);
      ASSERT_EQ(a.contains(cp), in_a) << round << " " << cp;
      ASSERT_EQ(u.contains(cp), in_a || in_b) << round << " " << cp;
      ASSERT_EQ(i.contains(cp), in_a && in_b) << round << " " << cp;
      ASSERT_EQ(c.contains(cp), !in_a) << round << " " << cp;
    }
    for (std::uint32_t cp : {0x10FFFEu, 0x10FFFFu}) ASSERT_TRUE(c.contains(cp));
    // Complementing twice restores the very same ranges, which works because a is normalised and
    // stays below 0x110000.
    ASSERT_EQ(CodePointSet::complement(c), a);
  }
}

// case_fold's image holds exactly the foldings of the members, over windows with many
// case pairs (Latin, Greek, Cyrillic, letterlike symbols, Deseret).
TEST(CodePointSet, CaseFoldIsTheImageOfSimpleFolding) {
  const CodePointRange windows[] = {
      {0x0, 0x24F}, {0x370, 0x52F}, {0x1E00, 0x1FFF}, {0x2100, 0x218F}, {0x10400, 0x1044F}};
  std::mt19937 rng(7);
  for (const auto& w : windows) {
    for (int round = 0; round < 20; ++round) {
      Ranges r;
      for (int k = 0; k < 4; ++k) {
        std::uint32_t a = std::uniform_int_distribution<std::uint32_t>(w.start, w.end)(rng);
        std::uint32_t b =
            std::min(w.end, a + std::uniform_int_distribution<std::uint32_t>(0, 40)(rng));
        r.push_back({a, b});
      }
      const CodePointSet s = set_of(r);
      const CodePointSet folded = CodePointSet::case_fold(s);
      ASSERT_TRUE(normalised(folded));
      // One slot more than the largest window end, 0x1044F. It is indexed by folded values, so a
      // new window must not hold a member that folds beyond it.
      std::vector<bool> expected(0x10450, false);
      for (std::uint32_t cp = w.start; cp <= w.end; ++cp)
        if (s.contains(cp)) expected[unicode::simple_fold(cp)] = true;
      // Covers the whole array and not just the window, because a folding can leave it: U+212A in
      // the letterlike window folds to U+006B.
      for (std::uint32_t cp = 0; cp < expected.size(); ++cp)
        ASSERT_EQ(folded.contains(cp), static_cast<bool>(expected[cp])) << std::hex << cp;
    }
  }
}

// A plain copy of a pmr vector falls back to the default resource, so each operation has to pass
// the operand's resource on for its result to stay in the arena.
TEST(CodePointSet, ResultsAllocateFromTheOperandsResource) {
  std::pmr::monotonic_buffer_resource arena;
  const CodePointSet a = CodePointSet::range(0x41, 0x5A, &arena);
  const CodePointSet b = CodePointSet::range(0x30, 0x39, &arena);
  EXPECT_EQ(CodePointSet::union_(a, b).ranges.get_allocator().resource(), &arena);
  EXPECT_EQ(CodePointSet::intersect(a, b).ranges.get_allocator().resource(), &arena);
  EXPECT_EQ(CodePointSet::complement(a).ranges.get_allocator().resource(), &arena);
  EXPECT_EQ(CodePointSet::case_fold(a).ranges.get_allocator().resource(), &arena);
}

// Both functions edit the first list in place and look its strings up in the second, which must be
// sorted by code point for the search to work.
TEST(StringLists, DifferenceAndIntersection) {
  using List = std::vector<std::u32string>;
  const List b = {U"abc"};
  List diff = {U"ab", U"abc"};
  string_list_difference(diff, b);
  EXPECT_EQ(diff, (List{U"ab"}));
  List inter = {U"ab", U"abc"};
  string_list_intersection(inter, b);
  EXPECT_EQ(inter, (List{U"abc"}));

  // Order of A is kept; B is searched in code-point order (a prefix first, then a code
  // point above U+FFFF after one below it).
  const List sorted_b = {U"ab", U"abc", U"a\u00E9", U"a\U0001F600", U"zz"};
  List a = {U"zz", U"q", U"a\U0001F600", U"ab", U"abcd"};
  List kept = a;
  // "zz", the emoji string and "ab" are found and removed. "abcd" stays, although its prefix "abc"
  // is in the list, because whole strings must match.
  string_list_difference(kept, sorted_b);
  EXPECT_EQ(kept, (List{U"q", U"abcd"}));
  kept = a;
  string_list_intersection(kept, sorted_b);
  EXPECT_EQ(kept, (List{U"zz", U"a\U0001F600", U"ab"}));

  List empty;
  string_list_difference(empty, b);
  EXPECT_TRUE(empty.empty());
  List all = a;
  // An empty second list removes nothing from a difference and leaves nothing of an intersection.
  string_list_difference(all, List{});
  EXPECT_EQ(all, a);
  string_list_intersection(all, List{});
  EXPECT_TRUE(all.empty());
}

}  // namespace
}  // namespace fenk_js_engine::class_set
