#pragma once
// Character properties for the quoted form. Placeholder ranges until the generated
// tables land: ASCII and Latin-1 controls, the common format characters and the
// combining diacritical marks.

namespace fenk_common::unicode {

inline bool is_printable(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
  if (cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E)) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  if (cp == 0xFEFF || (cp >= 0xE000 && cp <= 0xF8FF)) return false;
  return true;
}

inline bool is_grapheme_extend(char32_t cp) { return cp >= 0x300 && cp <= 0x36F; }

}  // namespace fenk_common::unicode
