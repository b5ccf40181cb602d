#pragma once
// Small text helpers of the regular-expression engine: UTF-8 in and out, message values.

#include <cstdint>
#include <string>
#include <string_view>

namespace fenk_js_engine::regexp {

/// Decodes UTF-8 into code points. An ill-formed sequence gives U+FFFD and consumes one
/// byte, so any byte string has a reading.
std::u32string decode_utf8(std::string_view text);

/// Appends the UTF-8 form of a code point; a surrogate or a value past U+10FFFF is
/// appended as U+FFFD.
void append_utf8(std::string& out, uint32_t cp);

/// The UTF-8 text of one code point, for messages.
std::string utf8_of(uint32_t cp);

/// The UTF-8 text of a list of code points.
std::string utf8_of(std::u32string_view text);

/// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

/// A pattern's text as it stands between the slashes of a literal that reads back as the
/// same pattern (EscapeRegExpPattern): `/` outside a class and line terminators are
/// escaped, an empty pattern is `(?:)`; everything else, escapes included, stays as it is.
std::string escape_source(std::string_view pattern);

}  // namespace fenk_js_engine::regexp
