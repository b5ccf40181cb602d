#pragma once
// Case-insensitive comparison for the compiler and the matcher: canonical forms, the
// code points that share one, and sets closed under them.

#include <cstdint>
#include <vector>

#include "regexp/program.h"
#include "unicode/class_set.h"

namespace fenk_js_engine::regexp {

using class_set::CodePointSet;

/// The canonical form of c: c itself (Exact), ECMAScript's non-unicode Canonicalize
/// (Legacy) or its simple case folding (Fold).
uint32_t canonicalize(CaseMode mode, uint32_t c);

/// Canonical forms of the ASCII code points, for the matcher's fast path.
const uint8_t* ascii_canonical_table(CaseMode mode);

/// Appends every code point whose canonical form equals that of c (c included), in
/// ascending order.
void case_equivalents(CaseMode mode, uint32_t c, std::vector<uint32_t>& out);

/// The code points whose canonical form is the canonical form of some member of `set`:
/// what a class of the legacy or u grammar matches under i.
CodePointSet close_over_case(CaseMode mode, const CodePointSet& set);

/// The code points whose simple case folding lies in `set`: what a folded v-mode set
/// matches once the subject code point is folded.
CodePointSet fold_preimage(const CodePointSet& set);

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
