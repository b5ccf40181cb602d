#pragma once
// The Unicode White_Space property and the trimming and ASCII case folding that
// settings, names and approval answers share.

#include <string>
#include <string_view>

namespace fenk_common {

/// True for the 25 code points with the Unicode White_Space property (tab to carriage
/// return, space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
/// U+205F, U+3000).
bool is_white_space(char32_t cp);

/// The text without its leading and trailing White_Space characters. Bytes that are not
/// valid UTF-8 are never white space, so they are kept.
std::string_view trim_white_space(std::string_view text);

/// The text with the letters A to Z folded to a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

/// Decodes the UTF-8 scalar that starts at text[i] and advances i past it. An invalid
/// sequence yields U+FFFD and consumes one byte, so a walk always makes progress.
char32_t decode_utf8_at(std::string_view text, size_t& i);

}  // namespace fenk_common
