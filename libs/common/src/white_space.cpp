/*
 * Trims Unicode white space from both ends of a text and folds ASCII capitals. Trimming walks
 * forward by decoding scalars, then backward by finding each scalar's lead byte and decoding from
 * there.
 */
#include "fenk_common/white_space.h"

namespace fenk_common {

bool is_white_space(char32_t cp) {
  if (cp >= 0x09 && cp <= 0x0D) return true;
  if (cp >= 0x2000 && cp <= 0x200A) return true;
  switch (cp) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return false;
  }
}

char32_t decode_utf8_at(std::string_view text, size_t& i) {
  auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > text.size()) {
    // On each failure i moves one byte only, so the bytes after a bad lead are decoded afresh.
    ++i;
    return 0xFFFD;
  }
  char32_t cp = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

namespace {

// Length in bytes of the white-space scalar that ends at text[end-1], or 0. Every
// White_Space code point is at most three bytes long, so looking back that far suffices.
size_t white_space_suffix(std::string_view text, size_t end) {
  for (size_t len = 1; len <= 3 && len <= end; ++len) {
    size_t i = end - len;
    auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) == 0x80) continue;  // still inside the sequence
    size_t j = i;
    char32_t cp = decode_utf8_at(text, j);
    // The scalar must end exactly at `end`. In a space followed by a stray 0x80, the look back
    // reaches the space, but it ends one byte early, so the result is 0 and both bytes stay.
    if (j == end && cp != 0xFFFD && is_white_space(cp)) return len;
    return 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t j = begin;
    char32_t cp = decode_utf8_at(text, j);
    if (cp == 0xFFFD || !is_white_space(cp)) break;
    begin = j;
  }
  size_t end = text.size();
  // An all-white text leaves begin at the end, so this loop is skipped and the result is empty.
  // Otherwise the scalar at begin is not white space and stops the walk.
  while (end > begin) {
    size_t len = white_space_suffix(text, end);
    if (len == 0) break;
    end -= len;
  }
  // A view into the caller's bytes, valid only as long as they are.
  return text.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte characters lie outside A to Z, so UTF-8 text stays intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace fenk_common
