#pragma once
// Unicode character properties (Unicode 17.0) that the diagnostics and the guards need.

namespace fenk_common {

/// True for characters shown as themselves in diagnostics: every assigned character
/// outside the general categories Cc, Cf, Cs, Co, Zl, Zp and Zs, plus U+0020 SPACE.
/// Unassigned code points (Cn) are not printable.
bool is_printable(char32_t cp);

/// True for the combining marks that extend the previous character (the property
/// Grapheme_Extend).
bool is_grapheme_extend(char32_t cp);

// is_white_space (the property White_Space) is declared in text.h beside its users.

}  // namespace fenk_common
