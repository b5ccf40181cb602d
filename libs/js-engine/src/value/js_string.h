#pragma once
// Making and reading string values. Every builder takes the memory resource that the
// run's storage comes from, and computes the result's size before it allocates, so the
// caller can refuse a string above the per-string ceiling without building it.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>

#include "fenk_js_engine/value.h"

namespace fenk_js_engine::value {

/// The largest string the engine builds, in bytes.
inline constexpr uint64_t kMaxStringBytes = 67'108'864;

/// Number of Unicode scalar values in valid UTF-8 text.
uint32_t count_scalars(std::string_view text);

/// A new string value holding a copy of `text` (valid UTF-8, at most kMaxStringBytes).
JsValue make_string(std::pmr::memory_resource* res, std::string_view text);
/// As make_string, with the scalar count already known.
JsValue make_string_counted(std::pmr::memory_resource* res, std::string_view text, uint32_t count);
/// A new, empty, uniquely owned buffer with room for `cap` bytes.
StrBuf* alloc_string_buf(std::pmr::memory_resource* res, uint32_t cap);

/// The concatenation of two strings. When `left` is the only owner of its buffer and the
/// buffer has room (or can grow), the text is appended in place and `left` is reused.
/// The caller has checked the combined size against kMaxStringBytes.
JsValue concat_strings(std::pmr::memory_resource* res, JsValue left, std::string_view right,
                       uint32_t right_count);

/// Scalar length of a string value.
inline uint32_t str_length(const JsValue& v) { return v.str_buf()->count; }

/// Byte offset of scalar `index` (index <= count). Decodes at most 63 scalars, and one
/// when `index` is next to the one asked for before; builds the sparse index on the first
/// non-ASCII use.
uint32_t scalar_byte_offset(StrBuf& buf, uint32_t index);
/// The scalar at `index` (< count).
char32_t scalar_at(StrBuf& buf, uint32_t index);
/// The text of scalars [begin, end).
std::string_view scalar_slice(StrBuf& buf, uint32_t begin, uint32_t end);

/// Decodes one scalar of valid UTF-8 at `p`, advancing it.
char32_t decode_utf8(const char*& p);
/// Appends the UTF-8 encoding of `c` to `out` (room for 4 bytes); returns bytes written.
int encode_utf8(char32_t c, char* out);

/// The seeded hash of a key text; never 0.
uint32_t hash_text(std::string_view text, uint64_t seed);
/// The cached hash of a string value, computed with `seed` on first use.
inline uint32_t string_hash(StrBuf& buf, uint64_t seed) {
  if (buf.hash == 0) buf.hash = hash_text(buf.view(), seed);
  return buf.hash;
}

/// The order of two texts by their UTF-8 bytes (the order of their code points): -1, 0 or 1.
int compare_text(std::string_view a, std::string_view b);

/// Byte-wise equality of two string values (hashes compared first when both are known).
bool strings_equal(const StrBuf& a, const StrBuf& b);

}  // namespace fenk_js_engine::value
