#pragma once
// Case-insensitive comparison for the compiler and the matcher: canonical forms, the
// code points that share one, and sets closed under them.

#include <cstdint>
#include <vector>

#include "regexp/node.h"
#include "regexp/program.h"

namespace fenk_js_engine::regexp {

/// The canonical form of c: c itself (Exact), ECMAScript's non-unicode Canonicalize
/// (Legacy) or its simple case folding (Fold).
uint32_t canonicalize(CaseMode mode, uint32_t c);

/// Canonical forms of the ASCII code points, for the matcher's fast path.
const uint8_t* ascii_canonical_table(CaseMode mode);

/// Appends every code point whose canonical form equals that of c, c included.
void case_equivalents(CaseMode mode, uint32_t c, std::vector<uint32_t>& out);

/// Sorts and merges ranges into ascending, disjoint, non-touching ones.
std::vector<CodePointRange> normalize_ranges(std::vector<CodePointRange> ranges);

/// The code points of 0..0x10FFFF not in a normalised set.
std::vector<CodePointRange> complement_ranges(const std::vector<CodePointRange>& set);

/// The image of a normalised set under simple case folding: every member with a folding
/// is replaced by its target, every other member stays.
std::vector<CodePointRange> fold_image(const std::vector<CodePointRange>& set);

/// Intersection of two normalised sets.
std::vector<CodePointRange> intersect_ranges(const std::vector<CodePointRange>& a,
                                             const std::vector<CodePointRange>& b);

/// The code points whose canonical form is the canonical form of some member of a
/// normalised set: what a class matches under i.
std::vector<CodePointRange> close_over_case(CaseMode mode, const std::vector<CodePointRange>& set);

/// The code points whose simple case folding lies in a normalised set: what a folded
/// v-mode set matches once the subject is folded.
std::vector<CodePointRange> fold_preimage(const std::vector<CodePointRange>& set);

/// Word characters for \b, \B, \w and \W: ASCII letters, digits and _, and under i with
/// u or v also U+017F and U+212A, which fold to s and k.
inline bool is_word_char(uint32_t c, bool unicode_ignore_case) {
  if (c < 128) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return unicode_ignore_case && (c == 0x017F || c == 0x212A);
}

inline bool is_line_terminator(uint32_t c) {
  return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029;
}

}  // namespace fenk_js_engine::regexp
