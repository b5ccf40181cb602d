#pragma once
// Turning bytes from the outside (a command's output) into text that is always UTF-8.

#include <string>
#include <string_view>

namespace fenk_common {

/// The bytes as UTF-8 text: every ill-formed sequence is replaced by U+FFFD, one
/// replacement per maximal ill-formed subpart (the Unicode recommended practice), so
/// valid text passes through unchanged.
std::string lossy_utf8(std::string_view bytes);

}  // namespace fenk_common
