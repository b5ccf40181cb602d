#pragma once
// Text helpers for settings, names and command lines: Unicode white space and the
// ASCII-only case folding that names and hosts use.

#include <string>
#include <string_view>
#include <vector>

namespace fenk_common {

/// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t cp);

/// The text without leading and trailing Unicode White_Space characters. Bytes that
/// are not valid UTF-8 are never taken for white space and stay in place.
std::string_view trim_white_space(std::string_view text);

/// The pieces of the text between runs of Unicode White_Space; never an empty piece.
std::vector<std::string_view> split_white_space(std::string_view text);

/// The text with the letters A to Z folded to lower case; every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace fenk_common
