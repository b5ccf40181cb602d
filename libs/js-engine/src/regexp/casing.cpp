/*
 * Computes canonical forms under the case modes and builds code point sets from them, using one
 * table ordered by source and another ordered by form. Closing a set takes two steps: image
 * collects the canonical forms of its members, then preimage collects everything that has one of
 * those forms. Callers deal with Exact before they reach the table helpers, which treat any mode
 * other than Fold as Legacy. The ASCII tables and the source sets are built on first use and
 * shared afterwards.
 */
#include "regexp/casing.h"

#include <algorithm>
#include <array>
#include <span>

#include "unicode/unicode.h"
#include "unicode/unicode_tables.h"

namespace fenk_js_engine::regexp {

namespace {

using unicode::CodePointPair;

// The mapping pairs of a mode, (source, form) ascending by source, and the same pairs as
// (form, source) ascending by form.
std::span<const CodePointPair> by_source(CaseMode mode) {
  return mode == CaseMode::Fold ? unicode::SIMPLE_CASE_FOLDING : unicode::LEGACY_CANONICAL;
}

std::span<const CodePointPair> by_form(CaseMode mode) {
  return mode == CaseMode::Fold ? unicode::SIMPLE_CASE_UNFOLDING
                                : unicode::LEGACY_CANONICAL_INVERSE;
}

// Every code point that a mode maps elsewhere.
const CodePointSet& sources(CaseMode mode) {
  static const auto build = [](CaseMode m) {
    std::pmr::vector<CodePointRange> ranges;
    for (const CodePointPair& p : by_source(m)) ranges.push_back({p.from, p.from});
    return CodePointSet::from_unsorted(std::move(ranges));
  };
  static const CodePointSet fold = build(CaseMode::Fold);
  static const CodePointSet legacy = build(CaseMode::Legacy);
  return mode == CaseMode::Fold ? fold : legacy;
}

struct AsciiTables {
  std::array<uint8_t, 128> exact{}, legacy{}, fold{};
};

const AsciiTables& ascii_tables() {
  static const AsciiTables tables = [] {
    AsciiTables t;
    for (uint32_t c = 0; c < 128; ++c) {
      t.exact[c] = static_cast<uint8_t>(c);
      // The narrowing casts lose nothing because ASCII forms stay within ASCII: 'a' becomes 'A' in
      // the legacy table, and 'A' becomes 'a' in the fold table.
      t.legacy[c] = static_cast<uint8_t>(unicode::legacy_canonical(c));
      t.fold[c] = static_cast<uint8_t>(unicode::simple_fold(c));
    }
    return t;
  }();
  return tables;
}

// a without the members of b.
CodePointSet subtract(const CodePointSet& a, const CodePointSet& b) {
  return CodePointSet::intersect(a, CodePointSet::complement(b));
}

// The canonical forms of a set's members.
CodePointSet image(CaseMode mode, const CodePointSet& set) {
  if (mode == CaseMode::Fold) return CodePointSet::case_fold(set);
  // Members without a mapping are their own form and stay; the mapped ones are removed here and
  // replaced by their targets below.
  CodePointSet out = subtract(set, sources(mode));
  const auto pairs = by_source(mode);
  for (const CodePointRange& r : set.ranges) {
    // The ascending order lets the search jump to the first source in the range, and the loop
    // stops once it passes r.end. For a to c in legacy mode it adds A, B and C.
    auto it = std::lower_bound(pairs.begin(), pairs.end(), r.start,
                               [](const CodePointPair& p, uint32_t v) { return p.from < v; });
    for (; it != pairs.end() && it->from <= r.end; ++it) out.ranges.push_back({it->to, it->to});
  }
  return CodePointSet::from_unsorted(std::move(out.ranges));
}

// The code points whose canonical form lies in `forms`.
CodePointSet preimage(CaseMode mode, const CodePointSet& forms) {
  // A code point that maps elsewhere does not belong to the result just because it is in forms.
  // With Fold and forms {A}, A is dropped because it folds to a, and the result is empty.
  CodePointSet out = subtract(forms, sources(mode));
  for (const CodePointPair& p : by_source(mode))
    if (forms.contains(p.to)) out.ranges.push_back({p.from, p.from});
  return CodePointSet::from_unsorted(std::move(out.ranges));
}

}  // namespace

uint32_t canonicalize(CaseMode mode, uint32_t c) {
  switch (mode) {
    case CaseMode::Fold:
      return unicode::simple_fold(c);
    case CaseMode::Legacy:
      return unicode::legacy_canonical(c);
    default:
      return c;
  }
}

const uint8_t* ascii_canonical_table(CaseMode mode) {
  const AsciiTables& t = ascii_tables();
  switch (mode) {
    case CaseMode::Fold:
      return t.fold.data();
    case CaseMode::Legacy:
      return t.legacy.data();
    default:
      return t.exact.data();
  }
}

void case_equivalents(CaseMode mode, uint32_t c, std::vector<uint32_t>& out) {
  // Remembers where this call's additions start, so the final sort leaves the caller's earlier
  // entries alone.
  const size_t before = out.size();
  const uint32_t form = canonicalize(mode, c);
  // The inverse table lists only code points that map elsewhere, so the form has to be added by
  // hand. For K under Fold the form is k, the table adds K and U+212A, and sorting gives K, k,
  // U+212A.
  out.push_back(form);
  if (mode != CaseMode::Exact) {
    const auto pairs = by_form(mode);
    auto it = std::lower_bound(pairs.begin(), pairs.end(), form,
                               [](const CodePointPair& p, uint32_t v) { return p.from < v; });
    for (; it != pairs.end() && it->from == form; ++it) out.push_back(it->to);
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
}

CodePointSet close_over_case(CaseMode mode, const CodePointSet& set) {
  if (mode == CaseMode::Exact) return set;
  return preimage(mode, image(mode, set));
}

CodePointSet fold_preimage(const CodePointSet& set) {
  // There is no image step here: the set is taken as forms already, so a member that is not a
  // folded form contributes nothing.
  return preimage(CaseMode::Fold, CodePointSet::from_unsorted(set.ranges));
}

}  // namespace fenk_js_engine::regexp
