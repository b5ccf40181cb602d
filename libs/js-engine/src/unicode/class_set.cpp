/*
 * Does set algebra on code points kept as ascending, disjoint, inclusive ranges. from_unsorted
 * sorts and merges, and union_ and case_fold gather loose ranges and pass them to it; intersect
 * and complement need no sort, since they walk ordered operands once from low to high. Operands
 * are left unchanged. contains and those walks give wrong answers on an unordered list, so ranges
 * filled in by hand must go through from_unsorted first.
 */
#include "unicode/class_set.h"

#include <limits>

#include "unicode/unicode.h"

namespace fenk_js_engine::class_set {
namespace {

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;
constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// end + 1 without wrapping, so a range that reaches the largest u32 stays last.
std::uint32_t after(std::uint32_t end) { return end == kMaxU32 ? kMaxU32 : end + 1; }

}  // namespace

CodePointSet CodePointSet::from_unsorted(std::pmr::vector<CodePointRange> ranges) {
  std::erase_if(ranges, [](const CodePointRange& r) { return r.end < r.start; });
  std::ranges::sort(ranges, [](const CodePointRange& x, const CodePointRange& y) {
    return x.start != y.start ? x.start < y.start : x.end < y.end;
  });
  // Merge in place: `out` is the last kept range.
  std::size_t out = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    // Using after() also joins ranges that only touch: {1,3} and {4,6} become {1,6}, since 4 <=
    // after(3).
    if (i > 0 && ranges[i].start <= after(ranges[out].end)) {
      ranges[out].end = std::max(ranges[out].end, ranges[i].end);
    } else {
      if (i > 0) ++out;
      ranges[out] = ranges[i];
    }
  }
  // An empty list must skip this, or resize(1) would add the range {0,0} and make U+0000 a member.
  if (!ranges.empty()) ranges.resize(out + 1);
  // Same resource on both sides, so the assignment moves the buffer instead of copying.
  CodePointSet set(ranges.get_allocator().resource());
  set.ranges = std::move(ranges);
  return set;
}

CodePointSet CodePointSet::range(std::uint32_t lo, std::uint32_t hi,
                                 std::pmr::memory_resource* resource) {
  CodePointSet set(resource);
  if (lo <= hi) set.ranges.push_back({lo, hi});
  return set;
}

CodePointSet CodePointSet::union_(const CodePointSet& a, const CodePointSet& b) {
  std::pmr::vector<CodePointRange> all(a.ranges.get_allocator());
  all.reserve(a.ranges.size() + b.ranges.size());
  all.insert(all.end(), a.ranges.begin(), a.ranges.end());
  all.insert(all.end(), b.ranges.begin(), b.ranges.end());
  return from_unsorted(std::move(all));
}

CodePointSet CodePointSet::intersect(const CodePointSet& a, const CodePointSet& b) {
  CodePointSet out(a.ranges.get_allocator().resource());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.ranges.size() && j < b.ranges.size()) {
    const CodePointRange& x = a.ranges[i];
    const CodePointRange& y = b.ranges[j];
    const std::uint32_t lo = std::max(x.start, y.start);
    const std::uint32_t hi = std::min(x.end, y.end);
    if (lo <= hi) out.ranges.push_back({lo, hi});
    // The range that ends first cannot meet anything further on. {0,10} with {5,7} and {8,20}
    // gives {5,7} and {8,10}, which touch and stay separate.
    if (x.end < y.end) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

CodePointSet CodePointSet::complement(const CodePointSet& set) {
  CodePointSet out(set.ranges.get_allocator().resource());
  out.ranges.reserve(set.ranges.size() + 1);
  std::uint32_t next = 0;
  for (const CodePointRange& r : set.ranges) {
    // `next` is the lowest code point not yet passed. Touching ranges leave next == r.start, so no
    // empty gap is added and r.start - 1 cannot wrap.
    if (next < r.start) out.ranges.push_back({next, r.start - 1});
    next = after(r.end);
  }
  // A set that reaches 0x10FFFF leaves next at 0x110000 and adds no tail; an empty set gives the
  // whole universe.
  if (next <= kMaxCodePoint) out.ranges.push_back({next, kMaxCodePoint});
  return out;
}

CodePointSet CodePointSet::case_fold(const CodePointSet& set) {
  std::pmr::vector<CodePointRange> out(set.ranges.get_allocator());
  out.reserve(set.ranges.size());
  for (const CodePointRange& r : set.ranges) {
    // Cut the range around each code point that folds, and add that code point's target.
    std::uint32_t b = r.start;
    for (const unicode::CodePointPair& pair : unicode::fold_entries_in(r.start, r.end)) {
      if (b < pair.from) out.push_back({b, pair.from - 1});
      // For 0x40..0x42 this adds {0x40,0x40}, {0x61,0x61} and {0x62,0x62}. Targets can land out of
      // order or on other members, so the list needs from_unsorted.
      out.push_back({pair.to, pair.to});
      b = pair.from + 1;
    }
    if (b <= r.end) out.push_back({b, r.end});
  }
  return from_unsorted(std::move(out));
}

bool CodePointSet::contains(std::uint32_t cp) const {
  auto it = std::ranges::upper_bound(ranges, cp, {}, &CodePointRange::start);
  return it != ranges.begin() && cp <= std::prev(it)->end;
}

}  // namespace fenk_js_engine::class_set
