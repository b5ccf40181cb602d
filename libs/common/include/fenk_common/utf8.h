#pragma once
// UTF-8 checks, decoding and encoding shared by the libraries and the program.

#include <cstddef>
#include <string>
#include <string_view>

namespace fenk_common {

/// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past
/// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// Decodes the UTF-8 scalar that starts at text[i] and advances i past it. An invalid
/// sequence yields U+FFFD and consumes one byte, so a walk always makes progress.
/// i must be below text.size().
char32_t decode_utf8_at(std::string_view text, size_t& i);

/// Appends the UTF-8 form of a scalar value (a surrogate or a value past U+10FFFF is
/// appended as U+FFFD).
void append_utf8(std::string& out, char32_t cp);

}  // namespace fenk_common
