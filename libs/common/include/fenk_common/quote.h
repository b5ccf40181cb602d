#pragma once
// Text forms shared by every library: the quoted form that error messages and
// diagnostics use to show a text unambiguously.

#include <string>
#include <string_view>

namespace fenk_common {

/// The quoted form of a UTF-8 text: enclosed in double quotes, a backslash before every
/// double quote and backslash, tab, carriage return, line feed and NUL as \t \r \n \0,
/// other control characters, unprintable characters and combining marks as \u{hex}
/// (lower-case hexadecimal); everything else, the apostrophe included, unchanged.
/// Bytes that are not valid UTF-8 are shown as U+FFFD.
std::string quoted(std::string_view text);

}  // namespace fenk_common
