#pragma once
// Code-point sets: the set type of the v-mode class algebra, of the class escapes and of
// the property escapes, and the string-list filters of the `&&` and `--` operators.

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "unicode/code_point_range.h"

namespace fenk_js_engine::class_set {

/// A set of code points as inclusive ranges within the universe 0..=0x10FFFF (surrogates
/// are ordinary members).
///
/// Sets made by `from_unsorted`, `range`, `union_`, `complement` and `case_fold` are
/// normalised: ranges ascending, each start <= end, and no two ranges overlapping or
/// touching. `intersect` gives ascending, disjoint ranges that may touch; every operation
/// here accepts such a list. A result allocates from the memory resource of its (first)
/// operand, so a caller that passes its run's resource keeps the whole algebra counted.
struct CodePointSet {
  std::pmr::vector<CodePointRange> ranges;

  CodePointSet() = default;
  explicit CodePointSet(std::pmr::memory_resource* resource) : ranges(resource) {}

  /// The normalised set of arbitrary ranges: ranges with end < start are dropped, the
  /// rest sorted and merged (overlapping or touching ranges become one).
  static CodePointSet from_unsorted(std::pmr::vector<CodePointRange> ranges);

  /// The set lo..=hi, or the empty set when hi < lo.
  static CodePointSet range(std::uint32_t lo, std::uint32_t hi,
                            std::pmr::memory_resource* resource = std::pmr::get_default_resource());

  /// The union of two sets, normalised. (`union` is a keyword, hence the underscore.)
  static CodePointSet union_(const CodePointSet& a, const CodePointSet& b);

  /// The intersection of two sets; adjacent results are not merged.
  static CodePointSet intersect(const CodePointSet& a, const CodePointSet& b);

  /// The code points of 0..=0x10FFFF that are not in the set.
  static CodePointSet complement(const CodePointSet& set);

  /// The image under simple case folding: each member with a folding is replaced by its
  /// target, every other member stays. The result is not closed under case; it is meant
  /// to be compared with folded code points.
  static CodePointSet case_fold(const CodePointSet& set);

  /// Whether the code point is a member (binary search over the ranges).
  bool contains(std::uint32_t cp) const;

  bool empty() const { return ranges.empty(); }

  friend bool operator==(const CodePointSet& a, const CodePointSet& b) {
    return std::ranges::equal(a.ranges, b.ranges);
  }
};

/// Keeps in `a`, in their order, the strings not found in `b`; `b` must be sorted in
/// lexicographic code-point order (a proper prefix first), as sorted containers of
/// `std::u32string` or `std::vector<char32_t>` are. The string lists of `--`.
template <class List>
void string_list_difference(List& a, const List& b) {
  std::erase_if(a, [&](const auto& s) { return std::ranges::binary_search(b, s); });
}

/// Keeps in `a`, in their order, the strings found in `b` (sorted as for
/// `string_list_difference`). The string lists of `&&`.
template <class List>
void string_list_intersection(List& a, const List& b) {
  std::erase_if(a, [&](const auto& s) { return !std::ranges::binary_search(b, s); });
}

}  // namespace fenk_js_engine::class_set
