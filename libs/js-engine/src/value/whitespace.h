#pragma once
// ECMAScript's WhiteSpace and LineTerminator set, as StringToNumber and the other
// number and BigInt readers trim it. U+0085 is not in it.

#include <string_view>

namespace fenk_js_engine::value {

/// Whether `c` is one of U+0009-U+000D, U+0020, U+00A0, U+1680, U+2000-U+200A, U+2028,
/// U+2029, U+202F, U+205F, U+3000 or U+FEFF.
constexpr bool is_js_whitespace(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

/// `text` (valid UTF-8) without the white space at both ends.
std::string_view trim_js_whitespace(std::string_view text);

}  // namespace fenk_js_engine::value
