#pragma once
// UTF-8 checks shared by the libraries and the program.

#include <string_view>

namespace fenk_common {

/// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past
/// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace fenk_common
