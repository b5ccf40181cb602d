/*
 * Answers each character property by a binary search in a table of ranges.
 */
#include "fenk_common/unicode.h"

#include "fenk_common/text.h"

#include <algorithm>
#include <iterator>

#include "unicode_props.h"

namespace fenk_common {
namespace {

// The tables hold sorted, disjoint, inclusive ranges.
template <std::size_t N>
bool in_ranges(const unicode::Range (&table)[N], char32_t cp) {
  // Finds the first range starting after cp, so only the one before can hold it. With ranges 10-20
  // and 30-40, 25 selects 10-20 and fails on its end.
  auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                             [](char32_t c, const unicode::Range& r) { return c < r.first; });
  return it != std::begin(table) && cp <= std::prev(it)->last;
}

}  // namespace

bool is_printable(char32_t cp) { return in_ranges(unicode::kPrintable, cp); }
bool is_grapheme_extend(char32_t cp) { return in_ranges(unicode::kGraphemeExtend, cp); }
bool is_white_space(char32_t cp) { return in_ranges(unicode::kWhiteSpace, cp); }

}  // namespace fenk_common
